#pragma once

// The class templates every job type is built on:
//  - MeasurementJobTemplate<P, JobName>: a job type with parameter record P and wire type *JobName
//    (JobName is the address of a JobNames constant, so every text yields its own class);
//  - its nested SerializableParameterStruct<P>: the record made polymorphic (a MeasurementParameters), one
//    type per job type, so a dynamic_cast tells which job a parameter object belongs to;
//  - SingleValueMeasurementJobTemplate<R, P, JobName>: a job type that yields one typed result.
//
// The JSON parameter object and the XML form have generic definitions for described records of single
// values (getParameterObject, acceptSerializer, fromXmlElement); a job type with another form gives an
// explicit specialization of the member, declared in its own header before the job class is used, e.g.
//   template <> template <>
//   void MeasurementJobTemplate<R, &JobNames::X>::SerializableParameterStruct<R>::acceptSerializer(
//       VXml::XmlSerializer&) const;
//
// Depends on measurementjob.h, the described-record JSON helpers and the XML value conventions.

#include "json_common/describedrecord_json.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/measurementjob.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <boost/json/object.hpp>
#include <tinyxml2.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>

// How a job type's parameters appear in the "parameters" element of a job-information element: one child
// per record member (a parameterless record gives an empty element), or nothing at all, in which case a
// file's job information carries no parameters. Declared here for every job type, so that no unit can
// instantiate a job class without seeing its form.
enum class XmlParameterForm { Members, None };
template <auto JobName> inline constexpr XmlParameterForm xmlParameterForm = XmlParameterForm::Members;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::SET_ACTIVE_CURRENT_RANGES_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::SET_VOLTAGE_RANGE_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::SET_ACTIVE_GAINS_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::SET_FIRMWARE_UPDATE_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::SET_HARDWARE_SETTINGS_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::GET_HARDWARE_SETTINGS_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::GET_HARDWARE_INFO_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::GET_DATETIME_NAME> = XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::GET_MESH_JSON_FILE_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::SET_MESH_JSON_FILE_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::GET_CALIBRATION_DATA_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::SET_CALIBRATION_DATA_JOB_NAME> =
    XmlParameterForm::None;
template <>
inline constexpr XmlParameterForm xmlParameterForm<&JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME> =
    XmlParameterForm::None;

template <class ParameterStruct, auto JobName> class MeasurementJobTemplate : public MeasurementJob {
public:
    template <class T> class SerializableParameterStruct : public T, public MeasurementParameters {
    public:
        SerializableParameterStruct() = default;
        explicit SerializableParameterStruct(const T& record) : T(record) {}

        // Writes the record as an unattached "parameters" element into serializer.result.
        void acceptSerializer(VXml::XmlSerializer& serializer) const override;
        // A new parameter object read from a "parameters" element; never fails on content.
        static std::shared_ptr<MeasurementParameters> fromXmlElement(tinyxml2::XMLElement* element);
    };

    using Parameters = ParameterStruct;
    using ParameterObject = SerializableParameterStruct<ParameterStruct>;

    // The wire job type, one object per job type for the whole program.
    static inline const std::string name = std::string(*JobName);

    MeasurementJobTemplate(const ParameterStruct& parameters, const JobOptions& options)
        : MeasurementJob(options), parameters(parameters) {}
    MeasurementJobTemplate(const ParameterStruct& parameters,
                           const std::map<std::string, std::string>& jobMeta, const JobOptions& options)
        : MeasurementJob(jobMeta, options), parameters(parameters) {}
    MeasurementJobTemplate() requires std::is_same_v<ParameterStruct, AbstractMeasurementJob::Parameterless>
        : MeasurementJob(JobOptions{}) {}
    explicit MeasurementJobTemplate(const JobOptions& options) requires
        std::is_same_v<ParameterStruct, AbstractMeasurementJob::Parameterless> : MeasurementJob(options) {}

    const std::string& getName() const override { return name; }
    const ParameterStruct& getParameters() const { return parameters; }
    boost::json::object getParameterObject() const override;

    void setEventHandlers(LinkJsonSession&) override {}
    void removeEventHandlers(LinkJsonSession&) override {}

protected:
    SerializableParameterStruct<ParameterStruct> parameters;
};

template <class ParameterStruct, auto JobName>
boost::json::object MeasurementJobTemplate<ParameterStruct, JobName>::getParameterObject() const {
    return describedRecordToJson(static_cast<const ParameterStruct&>(parameters));
}

template <class ParameterStruct, auto JobName>
template <class T>
void MeasurementJobTemplate<ParameterStruct, JobName>::SerializableParameterStruct<T>::acceptSerializer(
    VXml::XmlSerializer& serializer) const {
    if constexpr (xmlParameterForm<JobName> == XmlParameterForm::Members)
        VXml::parameter_element_to_xml(static_cast<const T&>(*this), serializer);
}

template <class ParameterStruct, auto JobName>
template <class T>
std::shared_ptr<MeasurementParameters>
MeasurementJobTemplate<ParameterStruct, JobName>::SerializableParameterStruct<T>::fromXmlElement(
    tinyxml2::XMLElement* element) {
    if constexpr (xmlParameterForm<JobName> == XmlParameterForm::None)
        return nullptr;
    else
        return std::make_shared<SerializableParameterStruct<T>>(VXml::parameter_element_from_xml<T>(element));
}

template <class R, class ParameterStruct, auto JobName>
class SingleValueMeasurementJobTemplate : public MeasurementJobTemplate<ParameterStruct, JobName> {
public:
    using ResultType = R;

    SingleValueMeasurementJobTemplate(const ParameterStruct& parameters,
                                      const MeasurementJob::JobOptions& options)
        : MeasurementJobTemplate<ParameterStruct, JobName>(parameters, options) {}

    R getJobResult() const { return jobResult; }

    void extractJobResult(const boost::json::object& message) override = 0;

protected:
    // Value-initialised: a numeric result read before a successful run is 0, never indeterminate.
    R jobResult{};
};
