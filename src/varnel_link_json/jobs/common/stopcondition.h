#pragma once

// Stop conditions: rules the workstation applies while a measurement runs. The library only carries them:
// a JSON form for job requests and job information, an XML form for measurement files. One class template
// implements all six kinds over their described parameter records.
// Depends on the described-record reader, the XML value conventions, Boost.JSON and tinyxml2.

#include "json_common/describedrecord_json.h"
#include "json_common/logging/errorobject.h"
#include "varnel_link_json/xml/xmlserializable.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <tinyxml2.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Type names of the six kinds: the factory keys, the JSON `type` and the XML <type> text.
struct StopConditionTypes {
    static constexpr char min[] = "min";
    static constexpr char max[] = "max";
    static constexpr char min_max[] = "min_max";
    static constexpr char in_range[] = "in_range";
    static constexpr char stability_tolerance[] = "stability_tolerance";
    static constexpr char integrating[] = "integrating";
};

// Limits start at 0 so that no record ever carries an indeterminate number to the workstation.
struct MinLimitStopConditionParameters {
    std::string for_dimension;
    double minimum{};
};
BOOST_DESCRIBE_STRUCT(MinLimitStopConditionParameters, (), (for_dimension, minimum))

struct MaxLimitStopConditionParameters {
    std::string for_dimension;
    double maximum{};
};
BOOST_DESCRIBE_STRUCT(MaxLimitStopConditionParameters, (), (for_dimension, maximum))

struct MinMaxLimitStopConditionParameters {
    std::string for_dimension;
    double minimum{};
    double maximum{};
};
BOOST_DESCRIBE_STRUCT(MinMaxLimitStopConditionParameters, (), (for_dimension, minimum, maximum))

// Ends the job when the value lies within [minimum, maximum].
struct InRangeStopConditionParameters {
    std::string for_dimension;
    double minimum{};
    double maximum{};
};
BOOST_DESCRIBE_STRUCT(InRangeStopConditionParameters, (), (for_dimension, minimum, maximum))

// Ends the job when the change per second falls below the tolerance, tested after minimum_duration.
struct StabilityToleranceLimitStopConditionParameters {
    std::string for_dimension;
    double stability_tolerance{};
    double minimum_duration{};
};
BOOST_DESCRIBE_STRUCT(StabilityToleranceLimitStopConditionParameters, (),
                      (for_dimension, stability_tolerance, minimum_duration))

// Ends the job when the integral of |for_dimension| over over_dimension exceeds maximum.
struct IntegratingLimitStopConditionParameters {
    std::string for_dimension;
    std::string over_dimension;
    double maximum{};
};
BOOST_DESCRIBE_STRUCT(IntegratingLimitStopConditionParameters, (), (for_dimension, over_dimension, maximum))

class AbstractStopCondition {
public:
    virtual ~AbstractStopCondition() = default;
    virtual const std::string& getName() const = 0;
    virtual boost::json::object getParameterObject() const = 0;
    // Appends <stop-condition><type/><parameters/></stop-condition> as the last child of parent.
    virtual void appendAsXmlElement(tinyxml2::XMLElement* parent) const = 0;
    // A new condition with the same kind and limits, shared with nobody.
    virtual std::shared_ptr<AbstractStopCondition> clone() const = 0;
};

using StopConditionList = std::vector<std::shared_ptr<AbstractStopCondition>>;

// Result of reading one stop condition from XML: the condition, or why it was not built.
using StopConditionFromXml = std::expected<std::shared_ptr<AbstractStopCondition>, ErrorObject>;

namespace stop_condition_detail {
// Reads the members of a described record from a <parameters> element. A text member without an element
// or text is empty; a number member must be present and readable, otherwise the error names it.
template <class Record>
std::expected<Record, ErrorObject> recordFromXml(const tinyxml2::XMLElement* parameters,
                                                 const std::string& type) {
    Record record{};
    std::optional<ErrorObject> failure;
    boost::mp11::mp_for_each<boost::describe::describe_members<Record, boost::describe::mod_public>>(
        [&](auto member) {
            auto& field = record.*member.pointer;
            const bool read = VXml::value_from_xml_element(field, member.name, parameters);
            if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(field)>, std::string>) {
                if (!read && !failure)
                    failure = makeResourceContentError("stop condition '" + type + "' has no readable '" +
                                                       std::string(member.name) + "'");
            }
        });
    if (failure)
        return std::unexpected(std::move(*failure));
    return record;
}
} // namespace stop_condition_detail

template <class STOP_CONDITION_STRUCT, auto TYPE_NAME> class StopCondition : public AbstractStopCondition {
public:
    using Parameters = STOP_CONDITION_STRUCT;

    // One text per kind, ready before any factory or job uses it.
    static inline const std::string name{*TYPE_NAME};

    explicit StopCondition(const STOP_CONDITION_STRUCT& parameters) : parameters(parameters) {}
    explicit StopCondition(STOP_CONDITION_STRUCT&& parameters) : parameters(std::move(parameters)) {}

    const std::string& getName() const override { return name; }

    const STOP_CONDITION_STRUCT& getParameters() const { return parameters; }

    boost::json::object getParameterObject() const override { return describedRecordToJson(parameters); }

    std::shared_ptr<AbstractStopCondition> clone() const override {
        return std::make_shared<StopCondition>(parameters);
    }

    void appendAsXmlElement(tinyxml2::XMLElement* parent) const override {
        tinyxml2::XMLElement* stopCondition = parent->GetDocument()->NewElement("stop-condition");
        VXml::appendTextElement(stopCondition, "type", name);
        VXml::XmlSerializer serializer;
        serializer.document = parent->GetDocument();
        VXml::parameter_element_to_xml(parameters, serializer);
        stopCondition->InsertEndChild(serializer.result);
        parent->InsertEndChild(stopCondition);
    }

    // Strict: throws boost::system::system_error (not_object, size_mismatch, not_string, not_number).
    static std::shared_ptr<AbstractStopCondition> makeFromJson(const boost::json::value& parameters) {
        return std::make_shared<StopCondition>(readDescribedRecord<STOP_CONDITION_STRUCT>(parameters));
    }

    // A missing or unreadable limit is not replaced by a made-up number: the condition is not built.
    static StopConditionFromXml makeFromXml(tinyxml2::XMLElement* parameters) {
        auto record = stop_condition_detail::recordFromXml<STOP_CONDITION_STRUCT>(parameters, name);
        if (!record)
            return std::unexpected(std::move(record.error()));
        return std::make_shared<StopCondition>(std::move(*record));
    }

private:
    STOP_CONDITION_STRUCT parameters;
};

using MinStopCondition = StopCondition<MinLimitStopConditionParameters, &StopConditionTypes::min>;
using MaxStopCondition = StopCondition<MaxLimitStopConditionParameters, &StopConditionTypes::max>;
using MinMaxStopCondition = StopCondition<MinMaxLimitStopConditionParameters, &StopConditionTypes::min_max>;
using InRangeStopCondition = StopCondition<InRangeStopConditionParameters, &StopConditionTypes::in_range>;
using StabilityToleranceStopCondition =
    StopCondition<StabilityToleranceLimitStopConditionParameters, &StopConditionTypes::stability_tolerance>;
using IntegratingStopCondition =
    StopCondition<IntegratingLimitStopConditionParameters, &StopConditionTypes::integrating>;
