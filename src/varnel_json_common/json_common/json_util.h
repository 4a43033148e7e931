#pragma once
// Small helpers shared by the JSON readers and writers of this library. Depends on Boost.JSON only.

#include <boost/json/array.hpp>
#include <boost/json/error.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

// Throws boost::system::system_error carrying the JSON library's error code.
[[noreturn]] void throwJsonError(boost::json::error error);

// The text up to its first NUL character (most texts from the workstation are read that way).
std::string textUpToNul(boost::json::string_view text);

// The member's text up to its first NUL, or empty when the member is absent or not a string.
std::string optionalTextMember(const boost::json::object& object, std::string_view key);

// True for signed, unsigned and floating-point JSON numbers.
bool isJsonNumber(const boost::json::value& value);

// Any JSON number as a double; throws not_number for other kinds.
double jsonNumberToDouble(const boost::json::value& value);

// A JSON number that is exactly a non-negative 64-bit integer (a signed integer >= 0, any unsigned
// integer, an integral double below 2^64); nothing for other numbers and for non-numbers.
std::optional<uint64_t> exactUnsigned(const boost::json::value& value);

// As exactUnsigned, but throws not_number for a non-number and not_exact for an inexact number.
uint64_t jsonNumberToExactUnsigned(const boost::json::value& value);

// JSON has no NaN or infinity: such values are written as null so that no invalid text is ever sent.
boost::json::value finiteOrNull(double number);

// One JSON element per item of `items`, converted by `convert`.
template <typename Items, typename Convert>
boost::json::array toJsonArray(const Items& items, Convert&& convert) {
    boost::json::array result;
    result.reserve(std::size(items));
    for (const auto& item : items) {
        result.push_back(convert(item));
    }
    return result;
}
