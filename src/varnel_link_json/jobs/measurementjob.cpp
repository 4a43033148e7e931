/*
 * Implements the job state that all concrete jobs share: last job information, meta data, stop
 * conditions and options. The library's threads write job information through processJobResult and
 * setFailed while callers read copies, so every read and write of lastJobInfo after construction
 * holds lastJobInfoMutex. processJobResult stores the job_info member first and then passes the
 * whole message to the virtual extractJobResult. A read error becomes a failed status. Meta data
 * and stop conditions are turned into JSON only when asked for.
 */
#include "varnel_link_json/jobs/measurementjob.h"

#include "varnel_link_json/jobs/common/jobinfo_json.h"

#include <boost/system/system_error.hpp>

#include <exception>
#include <new>

namespace {
const ErrorFormatters::DefaultErrorFormatter ERROR_FORMATTER;
}

ErrorObject AbstractMeasurementJob::alreadyRunningError() {
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                       defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION), "job is already running");
}

// A mutex cannot be copied, so other's job information is taken through its locked getter. The new
// job starts not running because RunFlag's copy ignores the source.
MeasurementJob::MeasurementJob(const MeasurementJob& other)
    : AbstractMeasurementJob(other), metaData(other.metaData), stopConditions(other.stopConditions),
      lastJobInfo(other.getLastJobInfo()), jobOptions(other.jobOptions) {}

MeasurementJob& MeasurementJob::operator=(const MeasurementJob& other) {
    if (this != &other) {
        AbstractMeasurementJob::operator=(other);
        metaData = other.metaData;
        stopConditions = other.stopConditions;
        // Goes through the setter so that this object's lock is held while its job information is
        // replaced.
        setLastJobInfo(other.getLastJobInfo());
        jobOptions = other.jobOptions;
    }
    return *this;
}

JobInfo MeasurementJob::getLastJobInfo() const {
    std::lock_guard lock(lastJobInfoMutex);
    return lastJobInfo;
}

void MeasurementJob::setLastJobInfo(const JobInfo& jobInfo) {
    std::lock_guard lock(lastJobInfoMutex);
    lastJobInfo = jobInfo;
}

JobStatusEnum MeasurementJob::getLastJobStatus() const {
    std::lock_guard lock(lastJobInfoMutex);
    return lastJobInfo.status;
}

// Only FINISHED counts; any other status, a run still in progress included, gives false.
bool MeasurementJob::wasSuccessful() const {
    return getLastJobStatus() == JobStatusEnum::FINISHED;
}

void MeasurementJob::processJobResult(const boost::json::object& message) {
    // A reader that cannot take the workstation's data ends the run as failed with its reason: the run is
    // over either way, and neither a pending nor a successful look may remain. Conversion errors are data
    // errors and stay values; anything else is a fault of the code and goes on to the caller.
    try {
        // A missing job_info, or one that is not an object, keeps the previous job information and
        // goes straight on to the result.
        const boost::json::value* jobInfo = message.if_contains("job_info");
        if (jobInfo != nullptr && jobInfo->is_object()) {
            // Parsed before the lock is taken, so a throw here leaves lastJobInfo unchanged.
            JobInfo read = jobInfoFromJson(jobInfo->get_object());
            std::lock_guard lock(lastJobInfoMutex);
            lastJobInfo = std::move(read);
        }
        // Runs after the job information is stored, so a failing result reader turns a FINISHED
        // status into FAILED.
        extractJobResult(message);
    } catch (const std::bad_alloc&) {
        // Out of memory is passed on without marking the job failed.
        throw;
    } catch (const boost::system::system_error& e) {
        setFailed(ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", std::string(e.what())),
                  JobStatusDetailEnum::RUNTIME_ERROR);
    } catch (const std::exception& e) {
        setFailed(ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}",
                              std::string(e.what())),
                  JobStatusDetailEnum::RUNTIME_ERROR);
        // The job is already marked failed before the exception reaches the caller.
        throw;
    }
}

std::string MeasurementJob::getLastJobErrorMessage() const {
    return ERROR_FORMATTER.getFormatted(getLastJobInfo().error);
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
        // Empty entries are skipped, so the array can be shorter than stopConditions.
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
    std::lock_guard lock(lastJobInfoMutex);
    lastJobInfo.setFailed(std::move(error), detail, JobStatusEnum::FAILED);
}

// The default for jobs without a typed result: the rest of the message is ignored.
void MeasurementJob::extractJobResult(const boost::json::object&) {}
