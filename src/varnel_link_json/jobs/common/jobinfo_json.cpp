/*
 * Converts JobInfo to and from Boost.JSON objects. Reading fetches each member with if_contains
 * and checks its JSON type. Where a member is missing or has the wrong type, it falls back to the
 * same values a default-constructed JobInfo has: UNKNOWN status, FAILED_TO_CREATE detail, empty
 * strings and an empty error. Status names go through the name-table lookups. Parameters and stop
 * conditions are rebuilt by the singleton factories, keyed by their type text. Writing emits only
 * the plain members.
 */
#include "varnel_link_json/jobs/common/jobinfo_json.h"

#include "json_common/jobs/joboptions_json.h"
#include "json_common/logging/errorobject_json.h"
#include "varnel_link_json/jobs/jobparameterfactory.h"
#include "varnel_link_json/jobs/stopconditionfactory.h"

#include <boost/json/error.hpp>
#include <boost/system/system_error.hpp>

namespace {

// Copied in when "error" is absent or not an object, so the record gets the same error value as
// JobInfo().
const ErrorObject NO_ERROR{};

// Returns a view into the JSON string's own buffer, or an empty view when the key is missing or
// not a string. The view lives only as long as `object`, which is enough here because the JobInfo
// constructor copies it into std::string.
std::string_view stringOr(const boost::json::object& object, std::string_view key) {
    const boost::json::value* value = object.if_contains(key);
    if (value == nullptr || !value->is_string())
        return {};
    const boost::json::string& s = value->get_string();
    return {s.data(), s.size()};
}

} // namespace

JobInfo jobInfoFromJson(const boost::json::object& object) {
    const boost::json::value* jobId = object.if_contains("job_id");
    // Nothing else is read without a string job_id. A record with a good status but a numeric id
    // therefore comes back entirely as JobInfo().
    if (jobId == nullptr || !jobId->is_string())
        return JobInfo();

    const boost::json::value* status = object.if_contains("status");
    const boost::json::value* statusDetail = object.if_contains("status_detail");
    const boost::json::value* jobMeta = object.if_contains("job_meta");
    const boost::json::value* error = object.if_contains("error");
    const boost::json::value* parameters = object.if_contains("parameters");
    const boost::json::value* stopConditions = object.if_contains("stop_conditions");

    JobStatusEnum statusValue = JobStatusEnum::UNKNOWN;
    if (status != nullptr && status->is_string())
        jobStatusFromName(std::string_view(status->get_string()), statusValue);

    // FAILED_TO_CREATE matches JobInfo's default member initialiser, not NOT_FINISHED.
    JobStatusDetailEnum detailValue = JobStatusDetailEnum::FAILED_TO_CREATE;
    if (statusDetail != nullptr && statusDetail->is_string())
        jobStatusDetailFromName(std::string_view(statusDetail->get_string()), detailValue);

    const std::string_view created = stringOr(object, "created");
    const std::string_view type = stringOr(object, "type");
    const std::string_view started = stringOr(object, "started");
    const std::string_view ended = stringOr(object, "ended");

    std::vector<std::shared_ptr<AbstractStopCondition>> stopConditionList;
    // Some entries are dropped without error: those that are not objects, those lacking a string
    // "type" or an object "parameters", and those the factory returns empty for. For example, [5,
    // {"type":"x","parameters":1}] yields an empty list.
    if (stopConditions != nullptr && stopConditions->is_array()) {
        const boost::json::array& entries = stopConditions->get_array();
        stopConditionList.reserve(entries.size());
        for (const boost::json::value& entry : entries) {
            const boost::json::object* entryObject = entry.if_object();
            if (entryObject == nullptr)
                continue;
            const boost::json::value* entryType = entryObject->if_contains("type");
            const boost::json::value* entryParameters = entryObject->if_contains("parameters");
            if (entryType == nullptr || !entryType->is_string() || entryParameters == nullptr ||
                !entryParameters->is_object())
                continue;
            auto stopCondition = StopConditionFactory::getInstance().buildFromJson(
                std::string(entryType->get_string()), *entryParameters);
            if (stopCondition)
                stopConditionList.push_back(std::move(stopCondition));
        }
    }

    ErrorObject errorValue = NO_ERROR;
    if (error != nullptr && error->is_object())
        errorValue = boost::json::value_to<ErrorObject>(*error);

    std::shared_ptr<MeasurementParameters> parameterObject;
    // A parameter object is built only when a non-empty type is present. `type` is a view into
    // `object`, so it is copied to std::string for the factory.
    if (!type.empty() && parameters != nullptr && parameters->is_object())
        parameterObject = JobParameterFactory::getInstance().buildFromJson(std::string(type), *parameters);

    std::map<std::string, std::string> meta;
    if (jobMeta != nullptr && jobMeta->is_object()) {
        // Unlike every other member, a non-string meta value aborts the whole read with
        // boost::json::error::not_string. For example, {"job_meta":{"n":3}} throws rather than
        // skipping "n".
        for (const auto& member : jobMeta->get_object()) {
            if (!member.value().is_string())
                throw boost::system::system_error(boost::system::error_code(boost::json::error::not_string));
            meta.emplace(std::string(member.key()), std::string(member.value().get_string()));
        }
    }

    JobOptions options;
    if (const boost::json::value* optionsValue = object.if_contains("options");
        optionsValue != nullptr && optionsValue->is_object())
        options = jobOptionsFromJson(optionsValue->get_object());

    return JobInfo(std::string_view(jobId->get_string()), statusValue, detailValue, created, started, ended,
                   meta, std::move(errorValue), type, std::move(parameterObject),
                   std::move(stopConditionList), options);
}

JobInfo jobInfoFromJson(const boost::json::value& value) {
    if (const boost::json::object* object = value.if_object())
        return jobInfoFromJson(*object);
    return JobInfo();
}

boost::json::object jobInfoToJson(const JobInfo& jobInfo) {
    boost::json::object object;
    object.reserve(10);
    object.emplace("job_id", jobInfo.job_id);
    // getStatusString throws std::logic_error for a status outside the enumeration, so writing a
    // record whose status was cast from an out-of-range integer fails here.
    object.emplace("status", jobInfo.getStatusString());
    object.emplace("status_detail", jobInfo.getStatusDetailString());
    object.emplace("type", jobInfo.type);
    object.emplace("created", jobInfo.created);
    object.emplace("started", jobInfo.started);
    object.emplace("ended", jobInfo.ended);
    object.emplace("error", boost::json::value_from(jobInfo.error));
    object.emplace("options", boost::json::value_from(jobInfo.options));
    boost::json::object meta;
    // job_meta is a std::map, so keys are written in sorted order whatever order they were read
    // in.
    for (const auto& [key, value] : jobInfo.job_meta)
        meta.emplace(key, value);
    object.emplace("job_meta", std::move(meta));
    return object;
}
