#pragma once
// How native results cross into Python: a value-or-error becomes a variant that pybind11 turns into the
// value's Python object or an ErrorObject; the value is moved, nothing is shared with the library.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/varnellinkexception.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <expected>
#include <utility>
#include <variant>

namespace varnel_py {

template <typename T> using ValueOrError = std::variant<T, ErrorObject>;

template <typename T> ValueOrError<T> toUnion(std::expected<T, ErrorObject>&& result) {
    if (result.has_value()) {
        return ValueOrError<T>(std::in_place_index<0>, std::move(*result));
    }
    return ValueOrError<T>(std::in_place_index<1>, std::move(result.error()));
}

// For the raising facade, whose failures leave as exceptions: only the value remains.
template <typename T> T valueOf(std::expected<T, ErrorObject>&& result) {
    if (!result.has_value()) {
        // The raising overrides throw before this; should one not, the caller still gets the error.
        throw VarnelLinkException(result.error());
    }
    return std::move(*result);
}

} // namespace varnel_py
