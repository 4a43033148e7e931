#include "varnel_link_json/jobs/common/jobinfo.h"

#include <array>
#include <stdexcept>

namespace {

// Indexed by the enumerators' values.
constexpr std::array<const char*, 6> STATUS_NAMES = {"UNKNOWN", "PENDING", "RUNNING",
                                                     "FINISHED", "FAILED",  "DELETED"};

constexpr std::array<const char*, 10> STATUS_DETAIL_NAMES = {"NOT_FINISHED",
                                                             "RUN_TO_COMPLETION",
                                                             "NOT_CONNECTED",
                                                             "FAILED_TO_CREATE",
                                                             "CANCELLED_BEFORE_RUN",
                                                             "STOPPED_BY_USER",
                                                             "FUNCTIONAL_LIMIT_OCCURRED",
                                                             "SAFETY_LIMIT_OCCURRED",
                                                             "CONNECTION_LOSS",
                                                             "RUNTIME_ERROR"};

template <class Enum, std::size_t N>
const char* nameOf(Enum value, const std::array<const char*, N>& names, const char* what) {
    const auto index = static_cast<std::int64_t>(value);
    if (index < 0 || index >= static_cast<std::int64_t>(N))
        throw std::logic_error(std::string(what) + " outside its enumeration");
    return names[static_cast<std::size_t>(index)];
}

template <class Enum, std::size_t N>
bool valueOf(std::string_view name, const std::array<const char*, N>& names, Enum& out) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) {
            out = static_cast<Enum>(i);
            return true;
        }
    }
    return false;
}

} // namespace

const char* jobStatusName(JobStatusEnum status) { return nameOf(status, STATUS_NAMES, "job status"); }

const char* jobStatusDetailName(JobStatusDetailEnum detail) {
    return nameOf(detail, STATUS_DETAIL_NAMES, "job status detail");
}

bool jobStatusFromName(std::string_view name, JobStatusEnum& out) { return valueOf(name, STATUS_NAMES, out); }

bool jobStatusDetailFromName(std::string_view name, JobStatusDetailEnum& out) {
    return valueOf(name, STATUS_DETAIL_NAMES, out);
}

JobInfo::JobInfo(std::string_view job_id, JobStatusEnum status, JobStatusDetailEnum status_detail,
                 std::string_view created, std::string_view started, std::string_view ended,
                 const std::map<std::string, std::string>& job_meta, ErrorObject&& error,
                 std::string_view type, std::shared_ptr<MeasurementParameters>&& parameters,
                 std::vector<std::shared_ptr<AbstractStopCondition>>&& stop_conditions,
                 const JobOptions& options)
    : job_id(job_id), status(status), status_detail(status_detail), created(created), started(started),
      ended(ended), job_meta(job_meta), error(std::move(error)), type(type),
      parameters(std::move(parameters)), stop_conditions(std::move(stop_conditions)), options(options) {}

std::string JobInfo::getStatusString() const { return jobStatusName(status); }

std::string JobInfo::getStatusDetailString() const { return jobStatusDetailName(status_detail); }

void JobInfo::setFailed(ErrorObject&& error, JobStatusDetailEnum detail, JobStatusEnum status) {
    this->status = status;
    this->status_detail = detail;
    this->error = std::move(error);
}
