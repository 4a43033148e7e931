#pragma once
// Integers converted by hand from Python objects (values of dicts and lists, values whose Python kind picks
// the native one). pybind11's cast would fail on an int out of range with its cast error, a RuntimeError;
// these fail as Python's own conversions do: OverflowError for a number out of range, TypeError for what
// is no integer. What they accept is what pybind11's integer caster accepts when it converts.

#include <pybind11/pybind11.h>

#include <string>
#include <type_traits>

namespace [[gnu::visibility("hidden")]] varnel_py {

template <typename T> T integerFrom(pybind11::handle value) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    pybind11::detail::make_caster<T> caster;
    if (caster.load(value, true)) {
        return pybind11::detail::cast_op<T>(caster);
    }
    if (PyFloat_Check(value.ptr()) || !PyNumber_Check(value.ptr())) {
        throw pybind11::type_error("'" + std::string(Py_TYPE(value.ptr())->tp_name) +
                                   "' object cannot be interpreted as an integer");
    }
    // A number the caster could not fit, or one int() refuses (its own error, e.g. ValueError for NaN).
    const pybind11::object whole = pybind11::reinterpret_steal<pybind11::object>(PyNumber_Long(value.ptr()));
    if (!whole) {
        throw pybind11::error_already_set();
    }
    PyErr_Format(PyExc_OverflowError, "%S does not fit a%s %d-bit integer", whole.ptr(),
                 std::is_signed_v<T> ? " signed" : "n unsigned", static_cast<int>(sizeof(T) * 8));
    throw pybind11::error_already_set();
}

} // namespace gnu::visibility("hidden")]]varnel_py
