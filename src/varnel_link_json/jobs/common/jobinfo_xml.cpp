/*
 * Writes a JobInfo as a <job-info> element with tinyxml2 and reads it back. Writing appends
 * children in a fixed order: scalar text elements, serialized parameters, <stop-conditions>,
 * <meta>, optional <options>, a formatted <message>, then <last-error>. Reading looks children up
 * by name, so input order does not matter. Each absent or unreadable part falls back: status
 * UNKNOWN, detail from a fresh JobInfo, error UNKNOWN_ERR, and empty parameters, list or map.
 * Parameters and stop conditions round-trip through their factories, keyed by the <type> text.
 */
#include "varnel_link_json/jobs/common/jobinfo_xml.h"

#include "varnel_link_json/jobs/jobparameterfactory.h"
#include "varnel_link_json/jobs/stopconditionfactory.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <map>
#include <string>
#include <string_view>

namespace VXml {

namespace {

// Used whenever <last-error> or its <code> is missing. This differs from the JSON reader, which
// falls back to a default-constructed ErrorObject.
ErrorObject unknownError() {
    return ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, defaultErrorMessage(ErrorCodeEnum::UNKNOWN_ERR));
}

// These type attribute strings are what readErrorParameter matches on, so the five names here and
// there must agree for a typed round trip.
struct ParameterTypeName {
    const char* operator()(bool) const { return "bool"; }
    const char* operator()(double) const { return "double"; }
    const char* operator()(std::int64_t) const { return "int"; }
    const char* operator()(std::uint64_t) const { return "uint"; }
    const char* operator()(const std::string&) const { return "string"; }
};

struct ParameterText {
    std::string operator()(bool value) const { return boolToXmlText(value); }
    std::string operator()(double value) const { return doubleToXmlText17g(value); }
    std::string operator()(std::int64_t value) const { return signedToXmlText(value); }
    std::string operator()(std::uint64_t value) const { return unsignedToXmlText(value); }
    std::string operator()(const std::string& value) const { return value; }
};

// `out` is assigned only after a successful parse, so on failure the caller still holds its own
// value and moves on to the text fallback.
template <class T> bool readTyped(std::string_view text, ErrorParameter& out) {
    T value{};
    if (!parseXmlText(text, value))
        return false;
    out = ErrorParameter(std::in_place_type<T>, value);
    return true;
}

ErrorParameter readErrorParameter(const tinyxml2::XMLElement* parameter) {
    const char* typeText = parameter->Attribute("type");
    const char* rawText = parameter->GetText();
    const std::string_view type = typeText != nullptr ? typeText : "";
    const std::string_view text = rawText != nullptr ? rawText : "";
    ErrorParameter value;
    if (type == "string")
        return ErrorParameter(std::in_place_index<4>, std::string(text));
    // Typed parsing is tried only when the element has text. A missing text goes straight to the
    // empty-string fallback.
    if (rawText != nullptr) {
        if ((type == "bool" && readTyped<bool>(text, value)) ||
            (type == "double" && readTyped<double>(text, value)) ||
            (type == "int" && readTyped<std::int64_t>(text, value)) ||
            (type == "uint" && readTyped<std::uint64_t>(text, value)))
            return value;
    }
    return ErrorParameter(std::in_place_index<4>, std::string(text));
}

} // namespace

void appendErrorElement(const ErrorObject& error, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* element = parent->GetDocument()->NewElement("last-error");
    // Both the number and the name are written. readErrorElement ignores <number> and uses only
    // <code>.
    appendTextElement(element, "number", unsignedToXmlText(static_cast<std::uint64_t>(error.code)));
    // A code that has no name is written as UNKNOWN_ERR and so reads back as UNKNOWN_ERR, not as
    // its original number.
    appendTextElement(element, "code", errorCodeName(error.code).value_or("UNKNOWN_ERR"));
    appendTextElement(element, "message", error.message);
    // <message-parameters> is written even when empty. Each entry carries a type attribute so the
    // reader knows which parse to try.
    tinyxml2::XMLElement* parameters = parent->GetDocument()->NewElement("message-parameters");
    for (const ErrorParameter& value : error.message_parameters) {
        tinyxml2::XMLElement* parameter =
            appendTextElement(parameters, "parameter", std::visit(ParameterText{}, value));
        parameter->SetAttribute("type", std::visit(ParameterTypeName{}, value));
    }
    element->InsertEndChild(parameters);
    parent->InsertEndChild(element);
}

ErrorObject readErrorElement(const tinyxml2::XMLElement* lastError) {
    const tinyxml2::XMLElement* codeElement =
        lastError != nullptr ? lastError->FirstChildElement("code") : nullptr;
    if (codeElement == nullptr)
        return unknownError();
    ErrorCodeEnum code = ErrorCodeEnum::UNKNOWN_ERR;
    // Text that names no known code, such as "BOGUS", also maps to UNKNOWN_ERR. The message and
    // parameters are still read in that case.
    if (const char* name = codeElement->GetText(); name != nullptr)
        code = errorCodeFromName(name).value_or(ErrorCodeEnum::UNKNOWN_ERR);
    std::vector<ErrorParameter> values;
    if (const tinyxml2::XMLElement* parameters = lastError->FirstChildElement("message-parameters")) {
        for (const tinyxml2::XMLElement* parameter = parameters->FirstChildElement("parameter");
             parameter != nullptr; parameter = parameter->NextSiblingElement("parameter"))
            values.push_back(readErrorParameter(parameter));
    }
    return ErrorObject(code, childElementText(lastError, "message"), std::move(values));
}

void appendJobOptionsElement(const JobOptions& options, tinyxml2::XMLElement* parent) {
    // With both options false, no element is written, and reading that record gives JobOptions().
    // Only true values are ever written.
    if (!options.bypass_queue && !options.discard_result_data)
        return;
    tinyxml2::XMLElement* element = parent->GetDocument()->NewElement("options");
    const auto appendOption = [&](const char* name) {
        tinyxml2::XMLElement* option = element->GetDocument()->NewElement("option");
        option->SetAttribute("name", name);
        option->SetAttribute("value", "true");
        element->InsertEndChild(option);
    };
    if (options.bypass_queue)
        appendOption("bypass_queue");
    if (options.discard_result_data)
        appendOption("discard_result_data");
    parent->InsertEndChild(element);
}

JobOptions readJobOptionsElement(const tinyxml2::XMLElement* options) {
    JobOptions result;
    if (options == nullptr)
        return result;
    // A repeated option name keeps the last readable value through insert_or_assign. Names other
    // than the two known ones are collected but never used. An entry whose value attribute does
    // not read as a bool is skipped.
    std::map<std::string, bool, std::less<>> values;
    for (const tinyxml2::XMLElement* option = options->FirstChildElement("option"); option != nullptr;
         option = option->NextSiblingElement("option")) {
        const char* name = option->Attribute("name");
        bool value = false;
        if (name != nullptr && value_from_xml_attribute(value, "value", option))
            values.insert_or_assign(name, value);
    }
    if (const auto it = values.find("bypass_queue"); it != values.end())
        result.bypass_queue = it->second;
    if (const auto it = values.find("discard_result_data"); it != values.end())
        result.discard_result_data = it->second;
    return result;
}

void appendStopConditionsElement(const std::vector<std::shared_ptr<AbstractStopCondition>>& stopConditions,
                                 tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* element = parent->GetDocument()->NewElement("stop-conditions");
    // The element is inserted before its children. Each stop condition appends its own element
    // under it, and null entries add nothing.
    parent->InsertEndChild(element);
    for (const auto& stopCondition : stopConditions) {
        if (stopCondition)
            stopCondition->appendAsXmlElement(element);
    }
}

std::vector<std::shared_ptr<AbstractStopCondition>>
readStopConditionsElement(const tinyxml2::XMLElement* stopConditions) {
    std::vector<std::shared_ptr<AbstractStopCondition>> result;
    if (stopConditions == nullptr)
        return result;
    const StopConditionFactory& factory = StopConditionFactory::getInstance();
    for (const tinyxml2::XMLElement* entry = stopConditions->FirstChildElement("stop-condition");
         entry != nullptr; entry = entry->NextSiblingElement("stop-condition")) {
        const tinyxml2::XMLElement* type = entry->FirstChildElement("type");
        const tinyxml2::XMLElement* parameters = entry->FirstChildElement("parameters");
        if (type == nullptr || parameters == nullptr || type->GetText() == nullptr)
            continue;
        // The result is tested twice: once for being present, then for the condition it holds
        // being non-null. The const_cast is there because the factory takes a mutable element.
        auto built = factory.buildFromXml(type->GetText(), const_cast<tinyxml2::XMLElement*>(parameters));
        if (built && *built)
            result.push_back(std::move(*built));
    }
    return result;
}

void appendJobinfoElement(const JobInfo& jobInfo, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLDocument* document = parent->GetDocument();
    tinyxml2::XMLElement* element = document->NewElement("job-info");
    appendTextElement(element, "job-id", jobInfo.job_id);
    appendTextElement(element, "status", jobInfo.getStatusString());
    appendTextElement(element, "status-detail", jobInfo.getStatusDetailString());
    appendTextElement(element, "created", jobInfo.created);
    appendTextElement(element, "started", jobInfo.started);
    appendTextElement(element, "ended", jobInfo.ended);
    appendTextElement(element, "type", jobInfo.type);
    // The parameter object serializes itself through the visitor. If it leaves serializer.result
    // null, no parameters element is added.
    if (jobInfo.parameters) {
        XmlSerializer serializer;
        serializer.document = document;
        jobInfo.parameters->acceptSerializer(serializer);
        if (serializer.result != nullptr)
            element->InsertEndChild(serializer.result);
    }
    appendStopConditionsElement(jobInfo.stop_conditions, element);
    tinyxml2::XMLElement* meta = document->NewElement("meta");
    for (const auto& [name, value] : jobInfo.job_meta) {
        tinyxml2::XMLElement* entry = document->NewElement("entry");
        entry->SetAttribute("name", name.c_str());
        entry->SetAttribute("value", value.c_str());
        meta->InsertEndChild(entry);
    }
    element->InsertEndChild(meta);
    appendJobOptionsElement(jobInfo.options, element);
    // This formatted <message> comes before <last-error>. jobInfoFromElement never reads it, only
    // the <message> inside <last-error>.
    appendTextElement(element, "message",
                      ErrorFormatters::DefaultErrorFormatter().getFormatted(jobInfo.error));
    appendErrorElement(jobInfo.error, element);
    parent->InsertEndChild(element);
}

JobInfo jobInfoFromElement(const tinyxml2::XMLElement* jobInfo) {
    if (jobInfo == nullptr)
        return JobInfo();
    JobStatusEnum status = JobStatusEnum::UNKNOWN;
    // A missing or unknown <status> leaves UNKNOWN, because the lookup writes only on a match.
    jobStatusFromName(childElementText(jobInfo, "status"), status);
    // Without a readable detail the record keeps the default of a fresh JobInfo, as the JSON form does.
    JobStatusDetailEnum detail = JobInfo().status_detail;
    jobStatusDetailFromName(childElementText(jobInfo, "status-detail"), detail);
    const std::string type = childElementText(jobInfo, "type");

    std::shared_ptr<MeasurementParameters> parameters;
    const tinyxml2::XMLElement* parametersElement = jobInfo->FirstChildElement("parameters");
    // A blank <type> or an empty <parameters/> gives no parameter object, rather than asking the
    // factory to build from nothing.
    if (!type.empty() && parametersElement != nullptr && !parametersElement->NoChildren())
        parameters = JobParameterFactory::getInstance().buildFromXml(
            type, const_cast<tinyxml2::XMLElement*>(parametersElement));

    std::map<std::string, std::string> meta;
    if (const tinyxml2::XMLElement* metaElement = jobInfo->FirstChildElement("meta")) {
        for (const tinyxml2::XMLElement* entry = metaElement->FirstChildElement("entry"); entry != nullptr;
             entry = entry->NextSiblingElement("entry")) {
            const char* name = entry->Attribute("name");
            const char* value = entry->Attribute("value");
            // Entries missing either attribute are dropped. A repeated name keeps its last value.
            if (name != nullptr && value != nullptr)
                meta.insert_or_assign(name, value);
        }
    }
    // readErrorElement already returns UNKNOWN_ERR for null. The explicit check only avoids the
    // call when <last-error> is absent.
    ErrorObject error = jobInfo->FirstChildElement("last-error") != nullptr
                            ? readErrorElement(jobInfo->FirstChildElement("last-error"))
                            : unknownError();
    return JobInfo(childElementText(jobInfo, "job-id"), status, detail, childElementText(jobInfo, "created"),
                   childElementText(jobInfo, "started"), childElementText(jobInfo, "ended"), meta,
                   std::move(error), type, std::move(parameters),
                   readStopConditionsElement(jobInfo->FirstChildElement("stop-conditions")),
                   readJobOptionsElement(jobInfo->FirstChildElement("options")));
}

} // namespace VXml
