/*
 * Converts ErrorObject to and from a JSON object with the keys "number", "code", "message" and
 * "message_parameters". Writing always succeeds. Reading first goes through a strict parser that
 * gives nothing on any missing key, wrong type or mismatch; errorObjectFromJson then replaces that
 * nothing with an UNKNOWN_ERR error. The tag_invoke overloads let boost::json::value_from and
 * value_to use these two functions.
 */
#include "json_common/logging/errorobject_json.h"

#include "json_common/json_util.h"

#include <boost/json/array.hpp>

#include <cmath>
#include <optional>

namespace {

// Maps each ErrorParameter alternative, by index, to the JSON kind of the same type.
boost::json::value parameterToJson(const ErrorParameter& parameter) {
    switch (parameter.index()) {
    case 0:
        return std::get<0>(parameter);
    case 1: {
        const double number = std::get<1>(parameter);
        // JSON has no NaN or infinity; as text the parameter still formats the same.
        if (!std::isfinite(number)) {
            // After this, a NaN or infinite parameter reads back as a string (index 4) rather than
            // a double.
            return boost::json::string(formatErrorParameter(parameter));
        }
        return number;
    }
    case 2:
        return std::get<2>(parameter);
    case 3:
        return std::get<3>(parameter);
    default:
        return boost::json::string(std::get<4>(parameter));
    }
}

// The reverse of parameterToJson. Null, array and object elements give nothing, and that makes the
// whole strict read fail. After text parsing, Boost.JSON stores an unsigned number that fits in
// int64 as int64, so it comes back as index 2.
std::optional<ErrorParameter> parameterFromJson(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::bool_:
        return ErrorParameter(std::in_place_index<0>, value.get_bool());
    case boost::json::kind::double_:
        return ErrorParameter(std::in_place_index<1>, value.get_double());
    case boost::json::kind::int64:
        return ErrorParameter(std::in_place_index<2>, value.get_int64());
    case boost::json::kind::uint64:
        return ErrorParameter(std::in_place_index<3>, value.get_uint64());
    case boost::json::kind::string:
        return ErrorParameter(std::in_place_index<4>, textUpToNul(value.get_string()));
    default:
        return std::nullopt;
    }
}

// Every check returns nothing at the first failure, so one bad field discards the whole error.
std::optional<ErrorObject> strictErrorFromJson(const boost::json::value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        return std::nullopt;
    }
    const auto* number = object->if_contains("number");
    if (number == nullptr) {
        return std::nullopt;
    }
    const auto value = exactUnsigned(*number);
    if (!value) {
        return std::nullopt;
    }
    const auto* code = object->if_contains("code");
    if (code == nullptr || !code->is_string()) {
        return std::nullopt;
    }
    const std::string_view name = code->get_string();
    // An unknown name maps to UNKNOWN_ERR, so it is accepted only together with UNKNOWN_ERR's own
    // number. By contrast, "FILE_NOT_FOUND" with 0x80000 passes, but the same name with 0x80001 is
    // rejected.
    const auto named = errorCodeFromName(name).value_or(ErrorCodeEnum::UNKNOWN_ERR);
    if (static_cast<uint64_t>(named) != *value) {
        return std::nullopt;
    }
    const auto* message = object->if_contains("message");
    if (message == nullptr || !message->is_string()) {
        return std::nullopt;
    }
    std::vector<ErrorParameter> parameters;
    // A missing or non-array "message_parameters" gives an empty list instead of a failure.
    const auto* members = object->if_contains("message_parameters");
    if (members != nullptr && members->is_array()) {
        parameters.reserve(members->get_array().size());
        for (const auto& element : members->get_array()) {
            auto parameter = parameterFromJson(element);
            if (!parameter) {
                return std::nullopt;
            }
            parameters.push_back(std::move(*parameter));
        }
    }
    return ErrorObject(named, std::string(message->get_string()), std::move(parameters));
}

} // namespace

boost::json::object errorObjectToJson(const ErrorObject& error) {
    boost::json::object object;
    object["number"] = static_cast<uint64_t>(error.getErrorCodeEnum());
    // A code outside the table keeps its own number here. Because that number does not match the
    // UNKNOWN_ERR name, reading it back fails the strict parse.
    object["code"] = errorCodeName(error.getErrorCodeEnum()).value_or("UNKNOWN_ERR");
    object["message"] = error.getMessageFormatString();
    object["message_parameters"] = toJsonArray(error.getMessageParameters(), parameterToJson);
    return object;
}

// Turns a failed strict parse into UNKNOWN_ERR with its library text and no parameters.
ErrorObject errorObjectFromJson(const boost::json::value& source) {
    if (auto error = strictErrorFromJson(source)) {
        return std::move(*error);
    }
    return ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, defaultErrorMessage(ErrorCodeEnum::UNKNOWN_ERR));
}

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const ErrorObject& error) {
    target = errorObjectToJson(error);
}

ErrorObject tag_invoke(value_to_tag<ErrorObject>, const value& source) {
    return errorObjectFromJson(source);
}

} // namespace boost::json
