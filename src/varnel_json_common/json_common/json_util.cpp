/*
 * Implements the shared JSON helpers: a thrower that wraps Boost.JSON error codes in system_error,
 * NUL-truncated text reading, number-kind tests and conversions, and the null substitute for
 * non-finite doubles.
 */
#include "json_common/json_util.h"

#include <boost/system/system_error.hpp>

#include <cmath>

void throwJsonError(boost::json::error error) {
    throw boost::system::system_error(boost::json::make_error_code(error));
}

// find returns npos when there is no NUL, and substr then keeps the whole text; "ab\0cd" gives
// "ab".
std::string textUpToNul(boost::json::string_view text) {
    const auto end = text.find('\0');
    return std::string(text.substr(0, end));
}

std::string optionalTextMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    if (member == nullptr || !member->is_string()) {
        return {};
    }
    return textUpToNul(member->get_string());
}

bool isJsonNumber(const boost::json::value& value) {
    return value.is_int64() || value.is_uint64() || value.is_double();
}

// Unsigned values above 2^53 may lose precision in the conversion.
double jsonNumberToDouble(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::int64:
        return static_cast<double>(value.get_int64());
    case boost::json::kind::uint64:
        return static_cast<double>(value.get_uint64());
    case boost::json::kind::double_:
        return value.get_double();
    default:
        throwJsonError(boost::json::error::not_number);
    }
}

// Examples: -1 gives nothing, 3.0 gives 3, and 3.5 gives nothing. -0.0 passes both the range test
// and the integral test and gives 0.
std::optional<uint64_t> exactUnsigned(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::int64:
        if (value.get_int64() >= 0) {
            return static_cast<uint64_t>(value.get_int64());
        }
        return std::nullopt;
    case boost::json::kind::uint64:
        return value.get_uint64();
    case boost::json::kind::double_: {
        const double number = value.get_double();
        // 2^64 itself is out of range; the comparison also rejects NaN.
        if (!(number >= 0.0 && number < 18446744073709551616.0) || std::trunc(number) != number) {
            return std::nullopt;
        }
        return static_cast<uint64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

// The kind check comes first because exactUnsigned returns nothing for both non-numbers and
// inexact numbers, and the two cases must throw different errors.
uint64_t jsonNumberToExactUnsigned(const boost::json::value& value) {
    if (!isJsonNumber(value)) {
        throwJsonError(boost::json::error::not_number);
    }
    const auto exact = exactUnsigned(value);
    if (!exact) {
        throwJsonError(boost::json::error::not_exact);
    }
    return *exact;
}

// Infinities and NaN both become null.
boost::json::value finiteOrNull(double number) {
    if (!std::isfinite(number)) {
        return nullptr;
    }
    return number;
}
