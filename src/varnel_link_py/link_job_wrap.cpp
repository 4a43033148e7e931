// init_link_job_wrap: the library exception and its translator, then the event handler, the records and
// the two facade classes, in this order.

#include "link_job_wrap.h"

#include "facade_holder.h"
#include "facadestate.h"
#include "pycallable.h"

#include "varnel_link_json/varnellink.h"
#include "varnel_link_json/varnellinkexception.h"

#include <pybind11/gil_safe_call_once.h>

#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kExceptionName = "VarnelLinkException";

// Created once per process, as the module's VarnelLinkException attribute.
py::object createVarnelLinkExceptionType(py::module_& m) {
    if (py::hasattr(m, kExceptionName)) {
        py::pybind11_fail(
            std::string("Error during initialization: multiple incompatible definitions with name \"") +
            kExceptionName + "\"");
    }
    const std::string qualifiedName = py::str(m.attr("__name__")).cast<std::string>() + "." + kExceptionName;
    PyObject* type = PyErr_NewException(qualifiedName.c_str(), PyExc_Exception, nullptr);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    auto result = py::reinterpret_steal<py::object>(type);
    m.attr(kExceptionName) = result;
    return result;
}

py::handle exceptionType(py::module_* m = nullptr) {
    PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> storage;
    return storage.call_once_and_store_result([m] { return createVarnelLinkExceptionType(*m); }).get_stored();
}

void translateVarnelLinkException(std::exception_ptr pending) {
    if (!pending) {
        return;
    }
    try {
        std::rethrow_exception(pending);
    } catch (const VarnelLinkException& exception) {
        py::handle type = exceptionType();
        try {
            py::object instance = type(exception.what());
            instance.attr("error") = py::cast(exception.getError());
            PyErr_SetObject(type.ptr(), instance.ptr());
        } catch (py::error_already_set&) {
            PyErr_SetString(type.ptr(), exception.what());
        }
    }
}

} // namespace

namespace varnel_py {

void releaseFacade(VarnelLink* link) {
    if (link == nullptr) {
        return;
    }
    if (holdsGil()) {
        forgetState(*link);
    }
    if (insideLibraryCallback()) {
        // The last reference went away inside a callback, maybe on this facade's own thread, which the
        // release waits for: release it on a thread of its own once the callback has returned.
        try {
            std::thread([link] { releaseFacade(link); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: keeping the facade beats ending the process.
        }
        return;
    }
    {
        std::optional<py::gil_scoped_release> release;
        if (holdsGil()) {
            release.emplace();
        }
        link->setConnectionStatusCallback({});
        link->disconnect();
    }
    // The stored Python callables drop their references under the lock themselves.
    delete link;
}

} // namespace varnel_py

void init_link_job_wrap(py::module_& m) {
    py::handle type = exceptionType(&m);
    type.attr("__doc__") = "Base class for all VarnelLink exceptions.";
    py::register_exception_translator(&translateVarnelLinkException);

    register_event_handler(m);
    register_link_records(m);
    register_varnel_link(m);
    register_varnel_link_exc(m);
}
