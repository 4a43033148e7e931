#include "varnel_link_json/jobs/measurementjob.h"

#include "varnel_link_json/jobs/common/jobinfo_json.h"

#include <boost/system/system_error.hpp>

#include <exception>
#include <new>

namespace {
const ErrorFormatters::DefaultErrorFormatter ERROR_FORMATTER;
}

void MeasurementJob::processJobResult(const boost::json::object& message) {
    // A reader that cannot take the workstation's data ends the run as failed with its reason: the run is
    // over either way, and neither a pending nor a successful look may remain. Conversion errors are data
    // errors and stay values; anything else is a fault of the code and goes on to the caller.
    try {
        const boost::json::value* jobInfo = message.if_contains("job_info");
        if (jobInfo != nullptr && jobInfo->is_object())
            lastJobInfo = jobInfoFromJson(jobInfo->get_object());
        extractJobResult(message);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const boost::system::system_error& e) {
        setFailed(ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", std::string(e.what())),
                  JobStatusDetailEnum::RUNTIME_ERROR);
    } catch (const std::exception& e) {
        setFailed(ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}",
                              std::string(e.what())),
                  JobStatusDetailEnum::RUNTIME_ERROR);
        throw;
    }
}

std::string MeasurementJob::getLastJobErrorMessage() const {
    return ERROR_FORMATTER.getFormatted(lastJobInfo.error);
}

const boost::json::object MeasurementJob::getMetaDataObject() const {
    boost::json::object object;
    object.reserve(metaData.size());
    for (const auto& [key, value] : metaData)
        object.emplace(key, value);
    return object;
}

boost::json::array MeasurementJob::getStopConditionsArray() const {
    boost::json::array array;
    for (const auto& stopCondition : stopConditions) {
        if (!stopCondition)
            continue;
        boost::json::object entry;
        entry.emplace("type", stopCondition->getName());
        entry.emplace("parameters", stopCondition->getParameterObject());
        array.push_back(std::move(entry));
    }
    return array;
}

void MeasurementJob::setFailed(ErrorObject&& error, JobStatusDetailEnum detail) {
    lastJobInfo.setFailed(std::move(error), detail, JobStatusEnum::FAILED);
}

void MeasurementJob::extractJobResult(const boost::json::object&) {}
