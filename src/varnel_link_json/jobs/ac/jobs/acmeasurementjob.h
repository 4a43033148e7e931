#pragma once

// Impedance measurement jobs: one class template over a technique's parameter record, one header per
// technique (eisjob.h: "eis", "eis_table"; eismultisinejob.h: "eis_multisine", "eis_multisine_table";
// geisvajob.h: "geis_va", "geis_va_table"). A job is the framework's MeasurementJobTemplate plus the
// impedance live-data feature, which hands decoded header, row, waves and end messages to the user's
// callbacks while the job runs. The impedance records keep their own nested JSON form (json_common) and
// nested XML form (impedanceparameters_xml.h); include a technique's header, never only this one, so the
// declarations of those forms are seen wherever the job class is used.
//
// The library checks no value of a record; the workstation judges the parameters at start.
//
// Depends on the job framework (parameter_object_json.h) and the impedance live-data feature; the session
// is only named.

#include "varnel_link_json/jobs/ac/jobs/acmeasurementjobfeatures.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <utility>

template <class P, auto JobName> class AcMeasurementJob : public MeasurementJobTemplate<P, JobName> {
    using Base = MeasurementJobTemplate<P, JobName>;

public:
    // Every form copies the record, starts with default job options and no stop conditions. A callback
    // without a target is refused with std::invalid_argument: it could only fail later, on the transport
    // thread.
    explicit AcMeasurementJob(const P& parameters)
        : Base(parameters, ::JobOptions{}), features(AcLiveDataCallbackList{}) {}
    AcMeasurementJob(const P& parameters, const MetaData& metaData)
        : Base(parameters, metaData, ::JobOptions{}), features(AcLiveDataCallbackList{}) {}
    AcMeasurementJob(const P& parameters, AcLiveDataCallback&& callback)
        : Base(parameters, ::JobOptions{}), features(AcLiveDataCallbackList{std::move(callback)}) {}
    AcMeasurementJob(const P& parameters, AcLiveDataCallback&& callback, const MetaData& metaData)
        : Base(parameters, metaData, ::JobOptions{}), features(AcLiveDataCallbackList{std::move(callback)}) {}
    // The caller's list is moved in and left empty.
    AcMeasurementJob(const P& parameters, AcLiveDataCallbackList&& callbacks)
        : Base(parameters, ::JobOptions{}), features(std::move(callbacks)) {}
    AcMeasurementJob(const P& parameters, AcLiveDataCallbackList&& callbacks, const MetaData& metaData)
        : Base(parameters, metaData, ::JobOptions{}), features(std::move(callbacks)) {}

    // Appends a callback; it is called after those already held. Callbacks are added before the job is
    // handed to the session.
    void addLivedataEventHandler(AcLiveDataCallback&& callback) {
        features.addLivedataEventHandler(std::move(callback));
    }

    void setEventHandlers(LinkJsonSession& session) override { features.setEventHandlers(session); }
    void removeEventHandlers(LinkJsonSession& session) override { features.removeEventHandlers(session); }
    int getType() const override { return 0; }

    const AcMeasurementJobFeatures& getFeatures() const { return features; }

protected:
    AcMeasurementJobFeatures features;
};

// Declares, in a technique's header, that the record travels in its own JSON converter and its own XML
// form rather than the framework's generic described-record forms.
#define VARNEL_DECLARE_IMPEDANCE_PARAMETER_FORMS(Record, JobNameConstant)                                    \
    template <>                                                                                              \
    boost::json::object MeasurementJobTemplate<Record, &JobNameConstant>::getParameterObject() const;        \
    template <>                                                                                              \
    template <>                                                                                              \
    void                                                                                                     \
    MeasurementJobTemplate<Record, &JobNameConstant>::SerializableParameterStruct<Record>::acceptSerializer( \
        VXml::XmlSerializer& serializer) const;                                                              \
    template <>                                                                                              \
    template <>                                                                                              \
    std::shared_ptr<MeasurementParameters>                                                                   \
    MeasurementJobTemplate<Record, &JobNameConstant>::SerializableParameterStruct<Record>::fromXmlElement(   \
        tinyxml2::XMLElement* element)

// Defines them, in the technique's source file (needs impedanceparameters_xml.h and the record's JSON
// header).
#define VARNEL_DEFINE_IMPEDANCE_PARAMETER_FORMS(Record, JobNameConstant)                                     \
    template <>                                                                                              \
    boost::json::object MeasurementJobTemplate<Record, &JobNameConstant>::getParameterObject() const {       \
        return std::move(boost::json::value_from(static_cast<const Record&>(parameters)).as_object());       \
    }                                                                                                        \
    template <>                                                                                              \
    template <>                                                                                              \
    void                                                                                                     \
    MeasurementJobTemplate<Record, &JobNameConstant>::SerializableParameterStruct<Record>::acceptSerializer( \
        VXml::XmlSerializer& serializer) const {                                                             \
        impedanceParametersToXml(static_cast<const Record&>(*this), serializer);                             \
    }                                                                                                        \
    template <>                                                                                              \
    template <>                                                                                              \
    std::shared_ptr<MeasurementParameters>                                                                   \
    MeasurementJobTemplate<Record, &JobNameConstant>::SerializableParameterStruct<Record>::fromXmlElement(   \
        tinyxml2::XMLElement* element) {                                                                     \
        return std::make_shared<SerializableParameterStruct<Record>>(                                        \
            impedanceParametersFromXml<Record>(element));                                                    \
    }                                                                                                        \
    static_assert(true, "")
