// The shape a job's "parameters" must have on the wire, for the double's job scripts: key order, value
// kinds (a number written with a fraction, a non-negative integer, a text from a set, ...) and nested
// objects. checkFields names the first difference, so a refusal says what the library sent wrong.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace request_shape {

enum class Kind {
    Number,     // a floating-point number, also when whole
    Flag,       // a boolean
    Count,      // a non-negative integer
    Text,       // a string (one of `texts` when that is not empty)
    Scalar,     // a boolean, an integer, a floating-point number or a string
    NumberList, // an array of floating-point numbers
    CountList,  // an array of non-negative integers
    TextList,   // an array of strings
    Object,     // an object of the nested fields
    ObjectList, // an array of objects of the nested fields
};

struct Field {
    std::string name;
    Kind kind = Kind::Number;
    std::vector<Field> nested = {};
    std::vector<std::string> texts = {}; // the texts a Text field may hold; empty: any
};

// Fields from a blank-separated list of names; a prefix gives the kind: none a number, '?' a flag,
// '#' a count, '$' a text, '*' a number list, '%' a count list, '@' a text list, '~' a scalar.
std::vector<Field> fields(std::string_view names);
std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b);

// Checks that `object` holds exactly `fields` in order, then any of `optionalTail` in order.
std::optional<std::string> checkFields(const boost::json::object& object, const std::vector<Field>& fields,
                                       const std::vector<Field>& optionalTail = {},
                                       const std::string& where = "");

// The refusal of a "job" member (of "/job/start" or "/job/check_parameters") whose type is not `type`, whose
// "parameters" differ from the shape, or whose "stop_conditions" or "job_meta" are missing; none when it
// fits. The error is PARAMETER_FORMAT_INVALID naming the first difference.
std::optional<boost::json::object> checkJob(const std::string& type, const boost::json::object& job,
                                            const std::vector<Field>& fields,
                                            const std::vector<Field>& optionalTail = {});

// A number of any JSON kind as a double; `fallback` when absent or not a number.
// The job types of a table of shapes, in the table's order.
template <typename Shapes> std::vector<std::string> typesOf(const Shapes& shapes) {
    std::vector<std::string> types;
    for (const auto& entry : shapes)
        types.push_back(entry.first);
    return types;
}

double number(const boost::json::object& object, const char* key, double fallback = 0.0);

} // namespace request_shape
