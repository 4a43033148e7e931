// The raising facade VarnelLinkExc: the native overrides throw, the translator turns that into the Python
// VarnelLinkException. The operations it shares with VarnelLink come from facade_calls.h, in the form
// that returns only the value.

#include "facade_calls.h"
#include "facade_holder.h"
#include "link_job_wrap.h"

#include "varnel_link_json/jobs/measurementjob.h"
#include "varnel_link_json/varnellinkexc.h"

#include <pybind11/stl.h>

namespace {

using Calls = varnel_py::FacadeCalls<VarnelLinkExc, varnel_py::ValueResult>;

} // namespace

// Registers VarnelLinkExc as a Python subclass of VarnelLink. The Python VarnelLink type must
// therefore already be registered when this runs. The bindings defined here shadow the base-class
// methods of the same name through normal attribute lookup. Every other VarnelLink method, such as
// connect or disconnect, is inherited unchanged. Calls is instantiated with ValueResult rather
// than the base's ValueOrErrorResult, so each wrapped call returns the plain value. The three
// suppression methods are bound straight to the native members with no wrapper and run while
// holding the interpreter lock.
void register_varnel_link_exc(py::module_& m) {
    // The holder type and the custom type setup match those of VarnelLink, so instances of both
    // classes are created by makeFacade and handed to showFacadeToCollector in the same way. The
    // constructor defaults are the same as the base's: port "1994", flags 0 and empty HTTP
    // credentials. do_job and wait_for_job_to_finish go through Calls::job, and the other
    // forwarded calls go through Calls::waiting, matching how the same methods are wrapped on
    // VarnelLink.
    py::class_<VarnelLinkExc, varnel_py::FacadeHolder<VarnelLinkExc>, VarnelLink>(
        m, "VarnelLinkExc", py::custom_type_setup(&varnel_py::showFacadeToCollector))
        .def(py::init(&varnel_py::makeFacade<VarnelLinkExc>), py::arg("hostname"), py::arg("port") = "1994",
             py::arg("flags") = 0u, py::arg("http_user") = "", py::arg("http_password") = "", R"(
    Class which manages the connection to the KM3

    This class provides methods for communicating with an KM3 device and executing jobs.
    Variant of VarnelLink which raises :class:`varnel_link.VarnelLinkException` on errors for all methods.
    All methods raise :class:`varnel_link.VarnelLinkException` when the underlying operation fails.

    :param hostname: IP address of the KM3
    :param port: port of the KM3
    :param flags: optional flags of type :class:`varnel_link.VarnelLinkConnectionFlags` for the connection can be combined with bitwise OR operation
    :param http_user: user name from the settings 
    :param http_password: password from the settings
    )")
        .def("do_job", Calls::job("do_job", &VarnelLink::doJob), py::arg("job"), R"(
    Perform a job.

    :param job: job object
    :returns: :class:`varnel_link.ErrorObject` (falsy if the job was successful)
    :raises VarnelLinkException: if the job failed
    )")
        .def("wait_for_job_to_finish", Calls::job("wait_for_job_to_finish", &VarnelLink::waitForJobToFinish),
             py::arg("job"), R"(
    Wait for a job to finish

    :param job: job object
    :returns: :class:`varnel_link.ErrorObject` (falsy if the job was successful)
    :raises VarnelLinkException: if the job failed
    )")
        .def("get_job_result_data", Calls::waiting("get_job_result_data", &VarnelLink::getJobResultData),
             py::arg("job"), R"(
    Get the result data from a previously executed job.

    :param job: job object
    :returns: :class:`varnel_link.DataSet` (e.g. :class:`varnel_link.EisDataset`/:class:`varnel_link.DcDataset`)
    :raises VarnelLinkException: if retrieval failed or job did not finish successfully
    )")
        .def("get_job_info_list", Calls::waiting("get_job_info_list", &VarnelLink::getJobInfoList),
             py::arg("exclude_finished_jobs") = false, R"(
    Get job info list

    :param exclude_finished_jobs: If True, finished jobs are excluded
    :returns: list of :class:`varnel_link.JobInfo` objects
    :raises VarnelLinkException: if retrieval failed
    )")
        .def("get_job_info", Calls::waiting("get_job_info", &VarnelLink::getJobInfo), py::arg("job"), R"(
    Get job info for a specific job

    :param job: job object
    :returns: :class:`varnel_link.JobInfo`
    :raises VarnelLinkException: if retrieval failed
    )")
        .def("check_job_parameters", Calls::waiting("check_job_parameters", &VarnelLink::checkJobParameters),
             py::arg("job"), R"(
    Check job parameters before execution.

    :param job: job object
    :returns: :class:`varnel_link.ErrorObject` (falsy if parameters are valid)
    )")
        .def("get_own_connection_info",
             Calls::waiting("get_own_connection_info", &VarnelLink::getOwnConnectionInfo),
             R"(
    Get information about the own WebSocket connection to the ECW.

    :returns: :class:`varnel_link.WebsocketConnectionInfo`
    :raises VarnelLinkException: if retrieval failed
    )")
        .def("get_ecw_connection_list",
             Calls::waiting("get_ecw_connection_list", &VarnelLink::getEcwConnectionList),
             R"(
    Get list of all active WebSocket connections to the ECW.

    :returns: list of :class:`varnel_link.WebsocketConnectionInfo`
    :raises VarnelLinkException: if retrieval failed
    )")
        .def("drop_ecw_connection", Calls::waiting("drop_ecw_connection", &VarnelLink::dropEcwConnection),
             py::arg("connection_info"), R"(
    Drop a specific ECW connection.

    The connection identified by the given :class:`varnel_link.WebsocketConnectionInfo` will be
    disconnected. Use :meth:`get_ecw_connection_list` to obtain the available connections.

    :param connection_info: :class:`varnel_link.WebsocketConnectionInfo` of the connection to drop
    :returns: :class:`varnel_link.ErrorObject` (falsy on success)
    :raises VarnelLinkException: if the operation failed
    )")
        .def("suppress_do_job_exception", &VarnelLinkExc::suppressDoJobException, py::arg("code"), R"(
        Suppress raising an exception in :meth:`do_job` for a specific error code.

        :param code: :class:`varnel_link.ErrorCodeEnum` to suppress
        )")
        .def("enable_do_job_exception", &VarnelLinkExc::enableDoJobException, py::arg("code"), R"(
        Re-enable raising an exception in :meth:`do_job` for a specific error code.

        :param code: :class:`varnel_link.ErrorCodeEnum` to enable
        )")
        .def("is_do_job_exception_suppressed", &VarnelLinkExc::isDoJobExceptionSuppressed, py::arg("code"),
             R"(
        Check whether :meth:`do_job` exception throwing is suppressed for a specific error code.

        :param code: :class:`varnel_link.ErrorCodeEnum` to check
        :returns: True if the error code is currently suppressed
        )");
}
