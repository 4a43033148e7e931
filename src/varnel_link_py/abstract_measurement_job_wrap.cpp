/*
 * Registers AbstractMeasurementJob with Python, its methods forwarding to the native job's status,
 * error message, info and options. Reading the options gives Python a reference into the job, not
 * a copy, so changes made through it act on the job itself. Writing them goes through a helper
 * that accepts only MeasurementJob objects.
 */
#include "registrations.h"

#include "varnel_link_json/jobs/measurementjob.h"

namespace {

// Only MeasurementJob stores options; a bad cast reaches Python as RuntimeError and changes nothing.
void setJobOptionsChecked(AbstractMeasurementJob& job, const JobOptions& options) {
    // For any other job type, the reference cast throws std::bad_cast before setJobOptions is
    // reached.
    dynamic_cast<MeasurementJob&>(job).setJobOptions(options);
}

} // namespace

void init_abstract_measurement_job_wrap(py::module_& m) {
    py::class_<AbstractMeasurementJob>(m, "AbstractMeasurementJob", R"(
    Abstract base class from which all jobs are derived.

    Each job is an instantiation of a native job template derived from this class.
    )")
        .def("was_successful", &AbstractMeasurementJob::wasSuccessful, R"(
    Get status if the last job was successful.

    The job must have been previously executed with :meth:`varnel_link.VarnelLink.do_job`.

    :returns: True if job was successful
    )")
        .def("get_last_job_error_message", &AbstractMeasurementJob::getLastJobErrorMessage, R"(
    Get the last job error message when failing.

    The job must have been previously executed with :meth:`varnel_link.VarnelLink.do_job`.

    :returns: string containing the error message or empty string
    )")
        .def("get_last_job_status", &AbstractMeasurementJob::getLastJobStatus, R"(
    Get status of the last job.

    The job must have been previously executed with :meth:`varnel_link.VarnelLink.do_job`.

    :returns: object with the job status
    )")
        // A copy: the library writes the job's information on its own threads while the job runs.
        .def("get_last_job_info", &AbstractMeasurementJob::getLastJobInfo, R"(
    Get the info of the last job.

    The job must have been previously executed with :meth:`varnel_link.VarnelLink.do_job`.

    :returns: object with the job info
    )")
        .def(
            "get_job_options",
            [](AbstractMeasurementJob& job) -> JobOptions& {
                // With reference_internal, pybind11 keeps the job alive as long as the returned
                // options object lives, so that object never outlives the storage it refers to.
                return const_cast<JobOptions&>(job.getJobOptions());
            },
            py::return_value_policy::reference_internal, R"(
    Get the options with which the job is executed.

    :returns: :class:`varnel_link.JobOptions` object
    )")
        .def("set_job_options", &setJobOptionsChecked, py::arg("job_options"), R"(
    Set the options with which the job is executed.

    The options are read when the job is started, so this has to be called before the job is handed
    to :meth:`varnel_link.VarnelLink.do_job` or :meth:`varnel_link.VarnelLink.check_job_parameters`.

    :param job_options: :class:`varnel_link.JobOptions` object
    )");
}
