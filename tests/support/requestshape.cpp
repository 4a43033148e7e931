/*
 * Checks a job request's JSON against ordered Field descriptions. fields turns a space-separated
 * name list with one-character kind prefixes into Fields, and operator+ concatenates such lists.
 * checkFields walks an object's members in their stored order, first against the required fields
 * and then against an optional tail. It hands each value to checkValue, which recurses into nested
 * objects and object lists with a growing path prefix. checkJob adds checks on the request's type,
 * stop_conditions and job_meta, and turns the first difference found into an error object.
 */
#include "support/requestshape.h"

#include "support/jsonworkstation.h"

#include <algorithm>

namespace json = boost::json;

namespace request_shape {

std::vector<Field> fields(std::string_view names) {
    std::vector<Field> result;
    while (!names.empty()) {
        // find returns npos when no space is left; the min clamps it to the size, so the last name
        // is taken whole.
        const std::size_t end = std::min(names.find(' '), names.size());
        std::string_view name = names.substr(0, end);
        // The min prevents removing more than remains when the last name has no trailing space.
        names.remove_prefix(std::min(end + 1, names.size()));
        // Repeated or leading spaces produce empty names, which are skipped.
        if (name.empty())
            continue;
        Kind kind = Kind::Number;
        switch (name.front()) {
        case '?':
            kind = Kind::Flag;
            break;
        case '#':
            kind = Kind::Count;
            break;
        case '$':
            kind = Kind::Text;
            break;
        case '*':
            kind = Kind::NumberList;
            break;
        case '%':
            kind = Kind::CountList;
            break;
        case '~':
            kind = Kind::Scalar;
            break;
        case '@':
            kind = Kind::TextList;
            break;
        default:
            break;
        }
        // The prefix is stripped from the name, so "?autorange" becomes a Flag named "autorange".
        // Unprefixed names stay Number.
        if (kind != Kind::Number)
            name.remove_prefix(1);
        result.push_back({std::string(name), kind});
    }
    return result;
}

std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {

// Only non-negative integers count. 3.0 is refused because it is a double, and −1 is refused as
// negative.
bool isCount(const json::value& value) {
    return value.is_uint64() || (value.is_int64() && value.get_int64() >= 0);
}

std::optional<std::string> checkValue(const json::value& value, const Field& field,
                                      const std::string& where) {
    const std::string at = where + field.name;
    switch (field.kind) {
    // A Number must be a JSON double: the integer 1 is refused here, even though number() would
    // read it.
    case Kind::Number:
        if (value.is_double())
            return std::nullopt;
        return at + " is not a floating-point number";
    case Kind::Flag:
        return value.is_bool() ? std::nullopt : std::optional<std::string>(at + " is not a boolean");
    case Kind::Count:
        return isCount(value) ? std::nullopt : std::optional<std::string>(at + " is not a count");
    case Kind::Text:
        if (!value.is_string())
            return at + " is not a text";
        // An empty allowed list accepts any string.
        if (!field.texts.empty() && std::find(field.texts.begin(), field.texts.end(),
                                              std::string(value.get_string())) == field.texts.end())
            return at + " holds a text that is not expected";
        return std::nullopt;
    case Kind::Scalar:
        if (value.is_bool() || value.is_int64() || value.is_uint64() || value.is_double() ||
            value.is_string())
            return std::nullopt;
        return at + " is not a scalar";
    case Kind::NumberList:
    case Kind::CountList:
        if (!value.is_array())
            return at + " is not an array";
        for (const json::value& item : value.get_array()) {
            if (field.kind == Kind::NumberList && !item.is_double())
                return at + " holds a value that is not a floating-point number";
            if (field.kind == Kind::CountList && !isCount(item))
                return at + " holds a value that is not a count";
        }
        return std::nullopt;
    case Kind::TextList:
        if (!value.is_array())
            return at + " is not an array";
        for (const json::value& item : value.get_array())
            if (!item.is_string())
                return at + " holds a value that is not a text";
        return std::nullopt;
    case Kind::Object:
        if (!value.is_object())
            return at + " is not an object";
        // Nested objects get no optional tail. Their paths extend the prefix, e.g.
        // "frequency_range.amplitude is missing".
        return checkFields(value.get_object(), field.nested, {}, at + ".");
    case Kind::ObjectList:
        if (!value.is_array())
            return at + " is not an array";
        for (const json::value& item : value.get_array()) {
            if (!item.is_object())
                return at + " holds a value that is not an object";
            // List items share one path prefix, so a difference reads like
            // "frequency_range.spectrum[].frequency is missing". The first failing item ends the
            // check.
            if (auto difference = checkFields(item.get_object(), field.nested, {}, at + "[]."))
                return difference;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// Compares keys by position, relying on boost::json::object keeping insertion order. A short
// object reports the first missing field, a wrong key reports "expected, found", and leftover
// members report "not expected there".
std::optional<std::string> checkFields(const json::object& object, const std::vector<Field>& fields,
                                       const std::vector<Field>& optionalTail, const std::string& where) {
    auto member = object.begin();
    for (const Field& field : fields) {
        if (member == object.end())
            return where + field.name + " is missing";
        if (member->key() != field.name)
            return where + field.name + " expected, found " + std::string(member->key());
        if (auto difference = checkValue(member->value(), field, where))
            return difference;
        ++member;
    }
    for (const Field& field : optionalTail) {
        if (member == object.end())
            break;
        // A tail entry whose key does not match the current member is treated as omitted. The
        // member is then compared with the next tail entry.
        if (member->key() != field.name)
            continue;
        if (auto difference = checkValue(member->value(), field, where))
            return difference;
        ++member;
    }
    if (member != object.end())
        return where + std::string(member->key()) + " is not expected there";
    return std::nullopt;
}

// The checks run in a fixed order: type, parameters, stop_conditions, job_meta. Only the first
// failure is reported. stop_conditions and job_meta are checked only for their JSON kind.
std::optional<json::object> checkJob(const std::string& type, const json::object& job,
                                     const std::vector<Field>& fields,
                                     const std::vector<Field>& optionalTail) {
    const auto refuse = [&](const std::string& difference) {
        return makeDoubleError("PARAMETER_FORMAT_INVALID", "parameters of '{0}' differ: {1}",
                               json::array{json::value(type), json::value(difference)});
    };
    const json::value* sentType = job.if_contains("type");
    if (sentType == nullptr || !sentType->is_string() || sentType->get_string() != type)
        return refuse("type");
    const json::value* parameters = job.if_contains("parameters");
    if (parameters == nullptr || !parameters->is_object())
        return refuse("parameters is not an object");
    if (auto difference = checkFields(parameters->get_object(), fields, optionalTail))
        return refuse(*difference);
    const json::value* stopConditions = job.if_contains("stop_conditions");
    if (stopConditions == nullptr || !stopConditions->is_array())
        return refuse("stop_conditions is not an array");
    const json::value* meta = job.if_contains("job_meta");
    if (meta == nullptr || !meta->is_object())
        return refuse("job_meta is not an object");
    return std::nullopt;
}

// Integer values are converted to double. A missing key or a value of another kind (string, bool,
// null) returns the fallback.
double number(const json::object& object, const char* key, double fallback) {
    const json::value* value = object.if_contains(key);
    if (value == nullptr)
        return fallback;
    if (value->is_double())
        return value->get_double();
    if (value->is_int64())
        return static_cast<double>(value->get_int64());
    if (value->is_uint64())
        return static_cast<double>(value->get_uint64());
    return fallback;
}

} // namespace request_shape
