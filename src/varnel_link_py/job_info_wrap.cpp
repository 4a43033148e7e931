/*
 * Exposes a job's JobInfo record to Python through getter methods only, with no constructor or
 * setters. Most getters return a copy of the field converted on each call, so changing the
 * returned value leaves the record as it was. get_error and get_job_options instead return
 * references with reference_internal. Those objects refer into the JobInfo, keep it alive, and
 * show changes made to it. get_error_message renders the stored error through the default
 * formatter rather than reading a stored string.
 */
#include "registrations.h"

#include "varnel_link_json/jobs/common/jobinfo.h"

#include <pybind11/stl.h>

namespace {

// Formats the stored error with a fresh DefaultErrorFormatter on every call; the result is not
// cached in the record.
std::string formattedError(const JobInfo& info) {
    return ErrorFormatters::DefaultErrorFormatter().getFormatted(info.error);
}

} // namespace

// JobInfo is bound with the default holder of py::class_ and no py::init, so Python code can
// receive JobInfo objects but cannot create them.
void init_job_info_wrap(py::module_& m) {
    py::class_<JobInfo>(m, "JobInfo", R"(
    Class which contains information about the job.
    )")
        .def(
            "get_job_id", [](const JobInfo& info) { return info.job_id; }, R"(
    Get the ID of the job that was assigned by the KM3.

    :returns: string with the id
    )")
        .def(
            "get_status", [](const JobInfo& info) { return info.status; }, R"(
    Get the status of the job.

    :returns: status object
    )")
        .def("get_status_string", &JobInfo::getStatusString, R"(
    Get the status of the job as string.

    :returns: string with the status
    )")
        .def(
            "get_status_detail", [](const JobInfo& info) { return info.status_detail; }, R"(
    Get the detailed status of the job.

    :returns: reason object
    )")
        .def("get_status_detail_string", &JobInfo::getStatusDetailString, R"(
    Get the detailed status of the job as string.

    :returns: string with the reason
    )")
        .def(
            "get_error", [](JobInfo& info) -> ErrorObject& { return info.error; },
            py::return_value_policy::reference_internal, R"(
    Get the error object of the job

    :returns: object with the error details
    )")
        .def("get_error_message", &formattedError, R"(
    Get the error message of the job

    :returns: string containing the error message or empty string
    )")
        .def(
            "get_creation_date", [](const JobInfo& info) { return info.created; }, R"(
    Get the creation date.

    :returns: string with the date
    )")
        .def(
            "get_start_date", [](const JobInfo& info) { return info.started; }, R"(
    Get the start date.

    :returns: string with the date
    )")
        .def(
            "get_end_date", [](const JobInfo& info) { return info.ended; }, R"(
    Get the end date.

    :returns: string with the date
    )")
        .def(
            "get_user_metadata", [](const JobInfo& info) { return info.job_meta; }, R"(
    Get the meta data.

    :returns: dict with the data
    )")
        .def(
            "get_job_options", [](JobInfo& info) -> JobOptions& { return info.options; },
            py::return_value_policy::reference_internal, R"(
    Get the options with which the job was executed.

    Options which were not transmitted read as False.

    :returns: :class:`varnel_link.JobOptions` object
    )");
}
