// The Python facade VarnelLink. Every call that can wait for the workstation goes through blockingcall.h:
// it runs with the interpreter lock released (the library's threads need that lock to deliver callbacks,
// and a reply queued behind a waiting callback would otherwise only end with a time-out), Ctrl-C ends it,
// and it is refused inside a library callback.

#include "blockingcall.h"
#include "facade_calls.h"
#include "facade_holder.h"
#include "facadestate.h"
#include "link_job_wrap.h"
#include "pycallable.h"
#include "pyresults.h"

#include "json_common/configuration/settingsset.h"
#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/jobs/measurementjob.h"
#include "varnel_link_json/varnellink.h"

#include <pybind11/chrono.h>
#include <pybind11/functional.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <pybind11/typing.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using varnel_py::facadeCall;
using varnel_py::toUnion;
using varnel_py::ValueOrError;
using Release = py::call_guard<py::gil_scoped_release>;

// The connection time-out's default: a zero time-out would wait without limit.
constexpr std::chrono::milliseconds kDefaultIdTimeout{1500};

// Gathers any buffer (strided or not) into one C-ordered byte vector; refuses what exports none.
std::vector<char> contiguousBytes(const py::buffer& data) {
    // PyBUF_FULL_RO asks for shape, strides and format without requiring a writable buffer, so
    // read-only objects such as bytes are accepted.
    Py_buffer view;
    // When the object exports no buffer, Python has already set the error. error_already_set hands
    // that error to the caller unchanged.
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_FULL_RO) != 0) {
        throw py::error_already_set();
    }
    // view.len is the total byte count of the exported data. For example, a 3x4 array of 4-byte
    // integers gives 48 bytes, whether or not it is strided.
    std::vector<char> bytes(static_cast<std::size_t>(view.len));
    // The 'C' order copies elements row by row in logical order. A transposed array view therefore
    // arrives as its visible rows, not in its memory layout.
    const int status = PyBuffer_ToContiguous(bytes.data(), &view, view.len, 'C');
    // The view is released before the status is checked, so it is released on both the success
    // path and the error path.
    PyBuffer_Release(&view);
    if (status != 0) {
        throw py::error_already_set();
    }
    return bytes;
}

// None leaves both native and slot empty, which clears the native callback and drops the stored
// Python callable together. Otherwise, the same PyCallable supplies both the slot kept in the
// facade state and the std::function handed to the library.
void setStatusCallback(
    VarnelLink& link,
    const std::optional<py::typing::Callable<void(VarnelLinkConnectionStatusEnum)>>& callback) {
    std::function<void(VarnelLinkConnectionStatusEnum)> native;
    std::shared_ptr<varnel_py::detail::CallableSlot> slot;
    if (callback.has_value()) {
        const varnel_py::PyCallable callable(*callback);
        slot = callable.slot();
        native = callable;
    }
    // The stored slot is replaced while the interpreter lock is still held. Only the native setter
    // below runs without it.
    varnel_py::stateOf(link).statusCallback = std::move(slot);
    // The session may be calling the old callback right now, waiting for this very lock.
    py::gil_scoped_release release;
    link.setConnectionStatusCallback(native);
}

// Refused inside an event handler's callback, so the handlers stay as they are while an event is
// delivered (the callback's caller reports the error).
template <void (VarnelLink::*Change)(const std::shared_ptr<VarnelLinkEventHandler>&)>
void changeEventHandlers(VarnelLink& link, const std::shared_ptr<VarnelLinkEventHandler>& handler,
                         const char* method) {
    // Checked before the lock is released, so a refused call does not change the handlers at all.
    if (varnel_py::insideEventCallback()) {
        throw std::runtime_error(std::string(method) +
                                 "() cannot be called from an event handler's callback");
    }
    // A clear waits for a running call of its handler, which may be waiting for the interpreter lock.
    py::gil_scoped_release release;
    (link.*Change)(handler);
}

// The native disconnect returns without disconnecting when called on the session's own thread, so inside
// a callback the call is refused before the status callback is dropped.
void disconnect(VarnelLink& link) {
    // The steps run in this order: wait for or refuse a running disconnect, drop the Python status
    // callback, then run the native disconnect.
    varnel_py::awaitRunningDisconnect(link, "disconnect");
    varnel_py::stateOf(link).statusCallback = nullptr;
    varnel_py::disconnectCall(link);
}

using Calls = varnel_py::FacadeCalls<VarnelLink, varnel_py::ValueOrErrorResult>;

} // namespace

// Must run before register_varnel_link_exc, which names VarnelLink as its Python base.
void register_varnel_link(py::module_& m) {
    py::class_<VarnelLink, varnel_py::FacadeHolder<VarnelLink>> link(
        m, "VarnelLink", py::custom_type_setup(&varnel_py::showFacadeToCollector));
    // The defaults here are repeated in VarnelLinkExc's constructor, so the two classes are built
    // the same way.
    link.def(py::init(&varnel_py::makeFacade<VarnelLink>), py::arg("hostname"), py::arg("port") = "1994",
             py::arg("flags") = 0u, py::arg("http_user") = "", py::arg("http_password") = "", R"(
    Class which manages the connection to the KM3

    This class provides methods for communicating with an KM3 device and executing jobs.

    :param hostname: IP address of the KM3
    :param port: port of the KM3
    :param flags: optional flags of type :class:`varnel_link.VarnelLinkConnectionFlags` for the connection can be combined with bitwise OR operation
    :param http_user: user name from the settings 
    :param http_password: password from the settings
    )");

    // disconnect is bound without Release because the helper manages the interpreter lock itself.
    // cancel_pending_operations, send_stop and set_request_timeout use Release, which drops the
    // lock only while the native call runs. Arguments are converted before that and the result
    // after it, both while the lock is held.
    link.def("disconnect", &disconnect, R"(
    Disconnect from the device

    Jobs can no longer be executed after disconnect has been called.
    However, data that is available in the job objects after the job has been executed remains valid and can still be used.
    )")
        .def("cancel_pending_operations", &VarnelLink::cancelPendingOperations, Release(), R"(
    Thread-safe cancellation of all pending client-side operations.

    Immediately interrupts any blocking call on this instance, such as :meth:`do_job`,
    :meth:`get_job_result_data` or :meth:`wait_for_job_to_finish`, which then return with
    :attr:`varnel_link.ErrorCodeEnum.STOPPED_MANUALLY`. Unlike :meth:`disconnect` this method is
    explicitly thread-safe and may be called from any thread while another thread is blocked on an
    operation of this instance. The connection stays established and jobs already running on the
    device continue normally. The caller must still call :meth:`disconnect` from the thread that owns
    the instance to close the connection.
    )")
        .def_static("get_library_revision", &VarnelLink::getLibraryVersion, R"(
    Get the version of the native library.

    The returned text is identical to ``varnel_link.__version__``.
    )")
        .def_static("get_supported_protocol_version", &VarnelLink::getSupportedProtocolVersion, R"(
    Get the protocol version supported by the native library.
    )")
        .def("do_job", Calls::job("do_job", &VarnelLink::doJob), py::arg("job"), R"(
    Perform a job

    :param job: job object
    :returns: :class:`varnel_link.ErrorObject` (falsy if the job was successful)
    )")
        .def("wait_for_job_to_finish", Calls::job("wait_for_job_to_finish", &VarnelLink::waitForJobToFinish),
             py::arg("job"), R"(
    Wait for a job to finish

    :param job: job object
    :returns: :class:`varnel_link.ErrorObject` (falsy if the job was successful)
    )")
        .def("get_job_result_data", Calls::waiting("get_job_result_data", &VarnelLink::getJobResultData),
             py::arg("job"), R"(
    Get the result data from a job

    This must be used for jobs that return measurement data and online data that have a longer duration.
    For example EIS with :class:`varnel_link.meas.EisGenerateJob` or :class:`varnel_link.meas.CvJob`.

    :param job: job object
    :returns: :class:`varnel_link.DataSet` (e.g. :class:`varnel_link.EisDataset`/:class:`varnel_link.DcDataset`) on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("send_stop", &VarnelLink::sendStop, py::arg("queue_stop_mode"), Release(), R"(
    Stop the device

    :param queue_stop_mode: enum how to stop the job
    )")
        .def("update_settings", Calls::waiting("update_settings", &VarnelLink::updateSettings),
             py::arg("settings"),
             R"(
    Update device settings

    :param settings: List of settings to update
    )")
        .def("get_settings", Calls::waiting("get_settings", &VarnelLink::getSettings),
             R"(
    Get the current device settings

    :returns: :class:`varnel_link.SettingsSet` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("get_connection_status", &VarnelLink::getConnectionStatus, R"(
    Get the connection state

    :returns: enum with the connection state
    )")
        .def("is_connected", &VarnelLink::isConnected, R"(
    Check if it is connected to KM3

    :returns: True if it is connected
    )")
        .def("set_request_timeout", &VarnelLink::setRequestTimeout, py::arg("timeout"), Release(), R"(
    Set the request timeout

    :param timeout: timeout value in seconds
    )")
        .def("get_job_info_list", Calls::waiting("get_job_info_list", &VarnelLink::getJobInfoList),
             py::arg("exclude_finished_jobs") = false, R"(
    Get job info list

    :param exclude_finished_jobs: If True, finished jobs are excluded
    :returns: list with :class:`varnel_link.JobInfo` objects on success, :class:`varnel_link.ErrorObject` on failure

    .. collapse:: WebSocket JSON Example

        .. code-block:: json

            {
                "do": "/job/list",
                "exclude_finished": false,
                "request_id": "joblist-uuid-example"
            }
    )")
        .def("get_job_info", Calls::waiting("get_job_info", &VarnelLink::getJobInfo), py::arg("job"), R"(
    Get job info for a specific job

    :param job: job object
    :returns: :class:`varnel_link.JobInfo` on success, :class:`varnel_link.ErrorObject` on failure

    .. collapse:: WebSocket JSON Example

        .. code-block:: json

            {
                "do": "/job/info",
                "request_id": "jobinfo-uuid-example"
            }
    )")
        .def("get_workstation_info", Calls::waiting("get_workstation_info", &VarnelLink::getWorkstationInfo),
             R"(
    Get device information

    :returns: :class:`varnel_link.WorkstationInfo` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("get_workstation_status",
             Calls::waiting("get_workstation_status", &VarnelLink::getWorkstationStatus),
             R"(
    Get device status

    :returns: :class:`varnel_link.WorkstationStatus` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("get_own_connection_info",
             Calls::waiting("get_own_connection_info", &VarnelLink::getOwnConnectionInfo),
             R"(
    Get information about the own WebSocket connection to the ECW.

    :returns: :class:`varnel_link.WebsocketConnectionInfo` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("get_ecw_connection_list",
             Calls::waiting("get_ecw_connection_list", &VarnelLink::getEcwConnectionList),
             R"(
    Get list of all active WebSocket connections to the ECW.

    :returns: list of :class:`varnel_link.WebsocketConnectionInfo` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("drop_ecw_connection", Calls::waiting("drop_ecw_connection", &VarnelLink::dropEcwConnection),
             py::arg("connection_info"), R"(
    Drop a specific ECW connection.

    The connection identified by the given :class:`varnel_link.WebsocketConnectionInfo` will be
    disconnected. Use :meth:`get_ecw_connection_list` to obtain the available connections.

    :param connection_info: :class:`varnel_link.WebsocketConnectionInfo` of the connection to drop
    :returns: :class:`varnel_link.ErrorObject` (falsy on success)
    )")
        .def("set_connection_status_callback", &setStatusCallback, py::arg("callback"), R"(
    Set callback that will be called on connection status change.

    Pass None to clear the callback.

    :param callback: callable(:class:`varnel_link.VarnelLinkConnectionStatusEnum`) or None
    )")
        .def(
            "set_event_handler",
            [](VarnelLink& self, const std::shared_ptr<VarnelLinkEventHandler>& handler) {
                // The handler is remembered only after the native change returns. If
                // changeEventHandlers throws, rememberHandler is skipped and the facade's record
                // matches the native handler set. none(false) rejects None before the lambda runs.
                changeEventHandlers<&VarnelLink::setEventHandler>(self, handler, "set_event_handler");
                varnel_py::rememberHandler(self, py::cast(handler));
            },
            py::arg("event_handler").none(false), R"(
    Register an event handler.

    :param event_handler: :class:`VarnelLinkEventHandler` created via a factory method
    )")
        .def(
            "clear_event_handler",
            [](VarnelLink& self, const std::shared_ptr<VarnelLinkEventHandler>& handler) {
                // The handler is forgotten only after the native clear has returned. A refused
                // call therefore leaves the remembered Python object in place.
                changeEventHandlers<&VarnelLink::clearEventHandler>(self, handler, "clear_event_handler");
                varnel_py::forgetHandler(self, py::cast(handler));
            },
            py::arg("event_handler").none(false), R"(
    Remove a previously registered event handler.

    :param event_handler: :class:`VarnelLinkEventHandler` previously passed to :meth:`set_event_handler`
    )")
        .def(
            "connect",
            [](VarnelLink& self) {
                // A disconnect still in progress is waited for or refused first, so the new
                // attempt does not overlap it.
                varnel_py::awaitRunningDisconnect(self, "connect");
                // Ending the connection also ends an attempt that is still running.
                return varnel_py::runBlocking(
                    "connect", [&self] { self.disconnect(); }, [&] { return self.connect(); });
            },
            R"(
    Connect to a running KM3

    :returns: :class:`varnel_link.ErrorObject` (falsy on success)
    )")
        .def(
            "id",
            [](VarnelLink& self, std::chrono::milliseconds timeout) {
                // Needs nothing of the facade but its destination: left to end by itself on Ctrl-C.
                const varnel_py::FacadeState& state = varnel_py::stateOf(self);
                // host and port are copied into the lambda, so the detached call does not refer to
                // the facade. These are the values set_destination_host mirrors into the facade
                // state. The default time-out is 1500 ms. toUnion turns the result into a
                // WorkstationInfo or an ErrorObject for Python.
                return toUnion(varnel_py::runDetached("id", [host = state.host, port = state.port, timeout] {
                    return VarnelLink::id(host, port, timeout);
                }));
            },
            py::arg("timeout") = kDefaultIdTimeout, R"(
    Query device identification without a persistent connection

    :param timeout: timeout for the request
    :returns: :class:`varnel_link.WorkstationInfo` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("check_job_parameters", Calls::waiting("check_job_parameters", &VarnelLink::checkJobParameters),
             py::arg("job"), R"(
    Check job parameters before execution

    :param job: job object
    :returns: :class:`varnel_link.ErrorObject` (falsy if parameters are valid)
    )")
        .def(
            "create_resource",
            [](VarnelLink& self, ResourceTypeEnum type, const std::string& name) {
                // toUnion turns facadeCall's result into either a Resource or an ErrorObject, as
                // the docstring promises.
                return toUnion(
                    facadeCall(self, "create_resource", [&] { return self.createResource(type, name); }));
            },
            py::arg("type"), py::arg("resource_name"), R"(
    Create a resource

    :param type: :class:`varnel_link.ResourceTypeEnum`
    :param resource_name: Name of the resource
    :returns: :class:`varnel_link.Resource` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def(
            "create_resource_from_file",
            [](VarnelLink& self, ResourceTypeEnum type, const std::filesystem::path& path,
               const std::string& name) {
                // The path argument is converted from str or os.PathLike through
                // pybind11/stl/filesystem.h. An empty resource_name is passed on as is.
                return toUnion(facadeCall(self, "create_resource_from_file",
                                          [&] { return self.createResourceFromFile(type, path, name); }));
            },
            py::arg("type"), py::arg("file_name_and_path"), py::arg("resource_name") = "", R"(
    Create a resource from a file

    :param type: :class:`varnel_link.ResourceTypeEnum`
    :param file_name_and_path: Path to the file
    :param resource_name: Optional resource name
    :returns: :class:`varnel_link.Resource` on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def(
            "append_to_resource",
            [](VarnelLink& self, const Resource& resource, const py::buffer& data) {
                // The buffer is copied into native memory while the interpreter lock is held,
                // because reading a Python buffer needs it. The native call then uses only this
                // vector.
                const std::vector<char> bytes = contiguousBytes(data);
                // The ErrorObject is returned directly, not through toUnion, because success
                // carries no value.
                return facadeCall(self, "append_to_resource",
                                  [&] { return self.appendToResource(resource, bytes); });
            },
            py::arg("resource"), py::arg("data"), R"(
    Append data to a resource

    :param resource: Resource object
    :param data: Data as bytearray
    :returns: :class:`varnel_link.ErrorObject` (falsy on success)
    )")
        .def(
            "retrieve_resource",
            [](VarnelLink& self, const Resource& resource, std::uint64_t limit,
               std::uint64_t offset) -> ValueOrError<py::bytes> {
                // retrieveResource fills this vector as an out-parameter. The defaults limit 0 and
                // offset 0 are passed through unchanged.
                std::vector<char> bytes;
                ErrorObject error = facadeCall(self, "retrieve_resource", [&] {
                    return self.retrieveResource(resource, bytes, limit, offset);
                });
                // A non-empty error selects alternative 1 of the result. Any bytes received are
                // discarded in that case.
                if (!error.isNone()) {
                    return ValueOrError<py::bytes>(std::in_place_index<1>, std::move(error));
                }
                // The Python bytes object is created only after facadeCall has returned, inside
                // the lambda, which holds the interpreter lock. It is a copy of the vector and
                // converts implicitly to alternative 0.
                return py::bytes(bytes.data(), bytes.size());
            },
            py::arg("resource"), py::arg("limit") = 0, py::arg("offset") = 0, R"(
    Retrieve resource data

    :param resource: :class:`varnel_link.Resource` object
    :param limit: Max bytes to retrieve (0 = max)
    :param offset: Offset in resource
    :returns: Data as bytes on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("download_resource_to_file",
             Calls::waiting("download_resource_to_file", &VarnelLink::downloadResourceToFile),
             py::arg("resource"), py::arg("file_name_and_path"), R"(
    Download resource to file

    :param resource: :class:`varnel_link.Resource` object
    :param file_name_and_path: Path to save file
    :returns: :class:`varnel_link.ErrorObject` (falsy on success)
    )")
        .def("delete_resource", Calls::waiting("delete_resource", &VarnelLink::deleteResource),
             py::arg("resource"),
             R"(
    Delete a resource

    :param resource: :class:`varnel_link.Resource` object
    :returns: :class:`varnel_link.ErrorObject` (falsy on success)
    )")
        .def("get_available_resources",
             Calls::waiting("get_available_resources", &VarnelLink::getAvailableResources), py::arg("type"),
             R"(
    Get available resources of a type

    :param type: :class:`varnel_link.ResourceTypeEnum`
    :returns: List of :class:`varnel_link.Resource` objects on success, :class:`varnel_link.ErrorObject` on failure
    )")
        .def("get_updated_resource_info",
             Calls::waiting("get_updated_resource_info", &VarnelLink::getUpdatedResourceInfo),
             py::arg("resource"),
             R"(
    Update resource info

    :param resource: :class:`varnel_link.Resource` object
    :returns: :class:`varnel_link.ErrorObject` (falsy on success)
    )")
        .def(
            "set_destination_host",
            [](VarnelLink& self, std::string_view host, std::string_view port) {
                // The native destination is changed first. If setDestinationHost throws, the
                // facade state keeps the old host and port, and id() keeps using them.
                self.setDestinationHost(host, port);
                varnel_py::FacadeState& state = varnel_py::stateOf(self);
                // The mirrored host and port are what id() reads, so it queries the same
                // destination that connect uses.
                state.host = host;
                state.port = port;
            },
            py::arg("hostname"), py::arg("port"), R"(
    Set the destination host and port.

    :param hostname: IP address or hostname of the KM3
    :param port: port of the KM3
    )")
        .def("set_http_authentication_info", &VarnelLink::setHttpAuthenticationInfo, py::arg("http_user"),
             py::arg("http_password"), R"(
    Set HTTP authentication information.

    :param http_user: user name
    :param http_password: password
    )")
        .def("set_flag", &VarnelLink::setFlag, py::arg("flag"), R"(
    Set a connection flag.

    :param flag: flag to set (e.g. from :class:`varnel_link.VarnelLinkConnectionFlags`)
    )")
        .def("clear_flag", &VarnelLink::clearFlag, py::arg("flag"), R"(
    Clear a connection flag.

    :param flag: flag to clear (e.g. from :class:`varnel_link.VarnelLinkConnectionFlags`)
    )")
        .def("test_flag", &VarnelLink::testFlag, py::arg("flag"), R"(
    Test if a connection flag is set.

    :param flag: flag to test (e.g. from :class:`varnel_link.VarnelLinkConnectionFlags`)
    :returns: True if the flag is set
    )")
        .def("ssl_set_tls_configuration", &VarnelLink::sslSetTlsConfiguration, py::arg("tls_configuration"),
             R"(
    Set the TLS configuration used when connecting with the USE_SSL flag.

    Configures trusted CA files, in-memory CA certificates, pinned certificate fingerprints and an
    optional custom validation hostname. Call before :meth:`connect`.

    :param tls_configuration: a :class:`varnel_link.TlsConfiguration` object
    )")
        .def(
            "ssl_get_last_verification_result",
            [](const VarnelLink& self) { return TlsVerificationResult(self.sslGetlastVerificationResult()); },
            R"(
    Get the result of the last TLS verification.

    :returns: :class:`varnel_link.TlsVerificationResult` object
    )");
}
