#pragma once
// Helpers for the JSON conversion tests: parse literals and capture the error code a conversion throws.

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <string>
#include <string_view>
#include <vector>

inline boost::json::value json(std::string_view text) {
    return boost::json::parse(text);
}

// Serialised and parsed again: proves the text is valid JSON and shows what a peer would read.
inline boost::json::value reparse(const boost::json::value& value) {
    return boost::json::parse(boost::json::serialize(value));
}

// The code of the system_error thrown by `action`, or an empty code when nothing was thrown.
template <typename Action> boost::system::error_code thrownJsonError(Action&& action) {
    try {
        action();
    } catch (const boost::system::system_error& error) {
        return error.code();
    }
    return {};
}

// Member keys in their stored order.
inline std::vector<std::string> keysOf(const boost::json::object& object) {
    std::vector<std::string> keys;
    for (const auto& member : object) {
        keys.emplace_back(member.key());
    }
    return keys;
}
