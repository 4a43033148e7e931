/*
 * Converts job status and status-detail values to their wire names and back by looking them up in
 * the two name tables, and defines the JobInfo members that are not inline. The value-to-name
 * direction throws for a value the table lacks. The name-to-value direction only reports failure,
 * so readers of outside text can keep a default instead. JobInfo's string getters use the throwing
 * direction, and setFailed overwrites status, detail and error in one call.
 */
#include "varnel_link_json/jobs/common/jobinfo.h"

#include "json_common/name_table.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// The tables hold string literals, so the names end in a NUL.
template <class Table, class Enum> const char* nameOf(const Table& names, Enum value, const char* what) {
    // An empty result means the table has no row for this value. For example, a JobStatusEnum
    // built from 7 has none, because JOB_STATUS_NAMES ends at DELETED = 5.
    const auto name = nameInTable(names, value);
    if (!name)
        throw std::logic_error(std::string(what) + " outside its enumeration");
    return name->data();
}

template <class Table, class Enum> bool valueOf(const Table& names, std::string_view name, Enum& out) {
    const auto value = valueInTable(names, name);
    // `out` is written only on a hit, so callers pre-load it with their default and may ignore the
    // return value, as the JSON and XML readers do.
    if (!value)
        return false;
    out = *value;
    return true;
}

} // namespace

const char* jobStatusName(JobStatusEnum status) {
    return nameOf(JOB_STATUS_NAMES, status, "job status");
}

const char* jobStatusDetailName(JobStatusDetailEnum detail) {
    return nameOf(JOB_STATUS_DETAIL_NAMES, detail, "job status detail");
}

bool jobStatusFromName(std::string_view name, JobStatusEnum& out) {
    return valueOf(JOB_STATUS_NAMES, name, out);
}

bool jobStatusDetailFromName(std::string_view name, JobStatusDetailEnum& out) {
    return valueOf(JOB_STATUS_DETAIL_NAMES, name, out);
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

std::string JobInfo::getStatusString() const {
    return jobStatusName(status);
}

std::string JobInfo::getStatusDetailString() const {
    return jobStatusDetailName(status_detail);
}

// Parameters come in the order error, detail, status, the reverse of the constructor's status,
// detail order. The error is taken by move.
void JobInfo::setFailed(ErrorObject&& error, JobStatusDetailEnum detail, JobStatusEnum status) {
    this->status = status;
    this->status_detail = detail;
    this->error = std::move(error);
}
