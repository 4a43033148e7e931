// Init entry and body of the extension module `_varnel_link`. The body registers every Python class in a
// fixed order: a class must come after its Python base classes.

#include "pythonversioncheck.h"
#include "registrations.h"

#include <pybind11/options.h>

#include <string>

namespace {

constexpr const char* kModuleDoc =
    "varnel_link library enabling programmatic control of Varnel KM3 potentiostats";

void varnel_link_module_body(py::module_& m) {
    py::options options;
    options.enable_user_defined_docstrings();
    options.enable_function_signatures();
    options.enable_enum_members_docstring();

    m.attr("__doc__") = kModuleDoc;
    init_module_functions(m);
}

int varnel_link_module_exec(PyObject* pm) {
    try {
        pybind11::detail::ensure_internals();
        auto m = py::reinterpret_borrow<py::module_>(pm);
        if (!pybind11::detail::get_cached_module(py::str(m.attr("__spec__").attr("name")))) {
            varnel_link_module_body(m);
            pybind11::detail::cache_completed_module(m);
        }
        return 0;
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return -1;
}

} // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit__varnel_link() {
    const char* runtimeVersion = Py_GetVersion();
    if (!varnel_py::isCompatiblePythonVersion(runtimeVersion)) {
        PyErr_SetString(PyExc_ImportError, varnel_py::pythonVersionMismatchText(runtimeVersion).c_str());
        return nullptr;
    }
    try {
        pybind11::detail::ensure_internals();
        static pybind11::detail::slots_array slots =
            pybind11::detail::init_slots(&varnel_link_module_exec, py::multiple_interpreters::not_supported());
        static PyModuleDef def{PyModuleDef_HEAD_INIT, "_varnel_link", nullptr, 0, nullptr, slots.data(),
                               nullptr, nullptr, nullptr};
        return PyModuleDef_Init(&def);
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return nullptr;
}
