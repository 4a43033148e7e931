/*
 * Implements the parameter-record helpers declared beside it. They reject non-objects, check that
 * required members are JSON numbers, locate a validated "frequency_range", and read numbers,
 * counts and optional booleans from members that have already been checked.
 */
#include "json_common/job_parameters/parameter_record_json.h"

// Throws instead of returning null, so callers can hold the result as a reference.
const boost::json::object& requireParameterObject(const boost::json::value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        throwJsonError(boost::json::error::not_object);
    }
    return *object;
}

bool hasNumberMembers(const boost::json::object& object, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        const auto* member = object.if_contains(key);
        if (member == nullptr || !isJsonNumber(*member)) {
            return false;
        }
    }
    return true;
}

// The returned pointer points into outer and is valid only while outer is alive and unchanged.
const boost::json::object* checkedFrequencyRange(const boost::json::object& outer,
                                                 std::initializer_list<std::string_view> outer_numbers,
                                                 std::initializer_list<std::string_view> range_numbers,
                                                 std::string_view table_key) {
    if (!hasNumberMembers(outer, outer_numbers)) {
        return nullptr;
    }
    const auto* range_value = outer.if_contains("frequency_range");
    if (range_value == nullptr || !range_value->is_object()) {
        return nullptr;
    }
    const auto& range = range_value->get_object();
    if (!hasNumberMembers(range, range_numbers)) {
        return nullptr;
    }
    if (!table_key.empty()) {
        const auto* table = range.if_contains(table_key);
        if (table == nullptr || !table->is_array()) {
            return nullptr;
        }
    }
    return &range;
}

double numberMember(const boost::json::object& object, std::string_view key) {
    return jsonNumberToDouble(object.at(key));
}

// A negative integer or 3.5 throws not_exact, a string throws not_number, and a missing key throws
// from at().
uint64_t countMember(const boost::json::object& object, std::string_view key) {
    return jsonNumberToExactUnsigned(object.at(key));
}

// A present member of another kind, such as the string "true", gives nothing rather than an error.
std::optional<bool> optionalBoolMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    if (member == nullptr || !member->is_bool()) {
        return std::nullopt;
    }
    return member->get_bool();
}
