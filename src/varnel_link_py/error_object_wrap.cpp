/*
 * Exposes ErrorObject and its message parameters to Python. toParameter maps a Python value onto
 * one of the five ErrorParameter alternatives, and parameterText and parameterRepr render an
 * alternative as text. An ErrorObject's message is formatted through DefaultErrorFormatter. An
 * ErrorObject is truthy when its code is not NONE, and the bool overloads of __eq__ and __ne__
 * compare against that same truth value.
 */
#include "pyintegers.h"
#include "registrations.h"

#include "json_common/logging/errorobject.h"

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <variant>

namespace {

// "%f" for floats, decimal digits for integers: the text form users saw in earlier releases.
std::string parameterText(const ErrorParameter& parameter) {
    // The alternative order that toParameter uses is bool, double, signed 64-bit, unsigned 64-bit,
    // string, and each is rendered in its own branch.
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                // Lowercase, unlike Python's True and False.
                return value ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                // Two-pass formatting: with a null buffer, snprintf only returns the length
                // needed, for example 8 for 1.5, which prints as "1.500000".
                const int length = std::snprintf(nullptr, 0, "%f", value);
                std::string text(static_cast<std::size_t>(length), '\0');
                // Passing size plus one lets snprintf write its terminating null into the string's
                // own terminator slot, so the text keeps exactly length characters.
                std::snprintf(text.data(), text.size() + 1, "%f", value);
                return text;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else {
                // Both integer alternatives print plain decimal digits, for example -3 as "-3" and
                // 2**64-1 as "18446744073709551615".
                return std::to_string(value);
            }
        },
        parameter);
}

std::string parameterRepr(const ErrorParameter& parameter) {
    if (std::holds_alternative<std::string>(parameter)) {
        // Only strings are quoted: "abc" shows as ErrorParameter("abc"), while the float 2.0 shows
        // as ErrorParameter(2.000000).
        return "ErrorParameter(\"" + std::get<std::string>(parameter) + "\")";
    }
    return "ErrorParameter(" + parameterText(parameter) + ")";
}

// Python's own types pick the alternative: pybind11 would read an int as a float first.
ErrorParameter toParameter(const py::handle& value) {
    // bool is checked first because Python's bool is a subclass of int, so PyLong_Check would also
    // accept True and False.
    if (PyBool_Check(value.ptr())) {
        return ErrorParameter(std::in_place_index<0>, value.cast<bool>());
    }
    if (PyFloat_Check(value.ptr())) {
        return ErrorParameter(std::in_place_index<1>, value.cast<double>());
    }
    if (PyLong_Check(value.ptr())) {
        // Signed where it fits; only numbers beyond the signed range take the unsigned alternative.
        int overflow = 0;
        // Only the overflow flag is used: it becomes 1 above the signed 64-bit maximum, so 2**63 -
        // 1 stays signed while 2**63 takes the unsigned branch.
        PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow <= 0) {
            return ErrorParameter(std::in_place_index<2>, varnel_py::integerFrom<int64_t>(value));
        }
        return ErrorParameter(std::in_place_index<3>, varnel_py::integerFrom<uint64_t>(value));
    }
    // bytes are accepted too and stored as a string, like str.
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) {
        return ErrorParameter(std::in_place_index<4>, value.cast<std::string>());
    }
    // Any other type is refused with its Python type name, for example a list gives "... not
    // list".
    throw py::type_error("ErrorParameter: a bool, float, int or str is required, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

// Builds a DefaultErrorFormatter on each call and formats with it; get_message_formatted and
// __str__ share this function.
std::string formatted(const ErrorObject& error) {
    return ErrorFormatters::DefaultErrorFormatter().getFormatted(error);
}

} // namespace

void init_error_object_wrap(py::module_& m) {
    py::class_<ErrorParameter>(m, "ErrorParameter")
        .def("__str__", [](const py::object& value) { return parameterText(toParameter(value)); })
        .def("__repr__", [](const py::object& value) { return parameterRepr(toParameter(value)); });

    // pybind11 tries overloads of one name in definition order, so an ErrorObject argument meets
    // the ErrorObject overload first and a bool meets the bool overload. For a successful error,
    // error == False is True and bool(error) is False.
    py::class_<ErrorObject>(m, "ErrorObject", R"(
    Class which contains information about an error.
    )")
        .def("get_error_code_enum", &ErrorObject::getErrorCodeEnum, R"(
    Get the error code enum.

    :returns: error code
    )")
        .def(
            "get_message_format_string", [](const ErrorObject& e) { return e.getMessageFormatString(); },
            R"(
    Get the format string for the error message.

    :returns: format string
    )")
        .def(
            "get_message_parameters", [](const ErrorObject& e) { return e.getMessageParameters(); },
            R"(
    Get the parameters for formatting the error message.

    :returns: list with the parameters
    )")
        .def("get_message_formatted", &formatted, R"(
    Get the formatted error message.

    :returns: formatted error message
    )")
        .def(
            "__eq__", [](const ErrorObject& a, const ErrorObject& b) { return a == b; }, py::is_operator(),
            R"(
    Compare two ErrorObject instances for equality.

    :returns: True if the objects are equal, False otherwise
    )")
        .def(
            "__eq__", [](const ErrorObject& a, bool b) { return b == !a.isNone(); }, py::is_operator(),
            R"(
    Compare ErrorObject with a boolean.

    Allows patterns like ``error == False`` to check for success.

    :returns: True if the boolean representation matches
    )")
        .def(
            "__ne__", [](const ErrorObject& a, const ErrorObject& b) { return !(a == b); }, py::is_operator(),
            R"(
    Compare two ErrorObject instances for inequality.

    :returns: True if the objects are not equal, False otherwise
    )")
        // Without this overload `error != False` fell back to identity and was True even for success.
        .def(
            "__ne__", [](const ErrorObject& a, bool b) { return b != !a.isNone(); }, py::is_operator(),
            R"(
    Compare ErrorObject with a boolean for inequality.

    :returns: True if the boolean representation does not match
    )")
        .def("is_none", &ErrorObject::isNone, R"(
    Check if the error code is NONE (no error).

    :returns: True if the error code is NONE, False otherwise
    )")
        .def(
            "__bool__", [](const ErrorObject& e) { return !e.isNone(); }, R"(
    Convert ErrorObject to boolean.

    :returns: True if the error code is not NONE, False otherwise
    )")
        .def("__str__", &formatted, R"(
    Get string representation of the ErrorObject.

    :returns: formatted error message
    )");
    // Defining __eq__ drops the inherited hash; errors stay unhashable on purpose.
}
