/*
 * Recognises workstation event messages through JSON Pointer lookups and converts the number
 * arrays they carry to doubles. isEventOfType checks "/type" and then "/event/type";
 * findObjectInEvent runs that check before resolving any other pointer, so a message that is not
 * such an event never yields a value. The array readers nest: liveDataNumberRows calls
 * liveDataNumbers for each element, which calls liveDataNumber for each of its elements. The first
 * bad element therefore throws, and no partial result is returned.
 */
#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

#include "json_common/json_util.h"

namespace {

// Null, a non-string and a different text all count as unequal, so a missing member is never a
// match.
bool isStringEqual(const boost::json::value* value, std::string_view text) {
    return value != nullptr && value->is_string() && std::string_view(value->get_string()) == text;
}

} // namespace

bool isEventOfType(boost::system::error_code& ec, const boost::json::value& message,
                   std::string_view eventType) {
    // Cleared before each lookup, so ec reflects that lookup alone.
    ec.clear();
    const boost::json::value* type = message.find_pointer("/type", ec);
    // A lookup error or a type other than "EVENT" stops here, before the inner type is looked at.
    if (ec || !isStringEqual(type, "EVENT")) {
        return false;
    }
    ec.clear();
    const boost::json::value* innerType = message.find_pointer("/event/type", ec);
    if (ec) {
        return false;
    }
    return isStringEqual(innerType, eventType);
}

const boost::json::value* findObjectInEvent(const boost::json::value& message, std::string_view eventType,
                                            std::string_view pointer) {
    boost::system::error_code ec;
    if (!isEventOfType(ec, message, eventType)) {
        return nullptr;
    }
    // The pointer is resolved from the root of the message, not from "/event", so callers pass
    // full paths. A lookup that fails is reported as null, the same as an absent value.
    const boost::json::value* found = message.find_pointer(pointer, ec);
    return ec ? nullptr : found;
}

const boost::json::value& requireEventMember(const boost::json::object& event, std::string_view key) {
    const boost::json::value* member = event.if_contains(key);
    if (member == nullptr) {
        throwJsonError(boost::json::error::not_found);
    }
    return *member;
}

double liveDataNumber(const boost::json::value& value) {
    return jsonNumberToDouble(value);
}

std::vector<double> liveDataNumbers(const boost::json::value& value) {
    const boost::json::array* array = value.if_array();
    if (array == nullptr) {
        throwJsonError(boost::json::error::not_array);
    }
    std::vector<double> numbers;
    // Reserving the array size keeps each row to one allocation.
    numbers.reserve(array->size());
    for (const boost::json::value& element : *array) {
        numbers.push_back(liveDataNumber(element));
    }
    return numbers;
}

std::vector<std::vector<double>> liveDataNumberRows(const boost::json::value& value) {
    const boost::json::array* array = value.if_array();
    if (array == nullptr) {
        throwJsonError(boost::json::error::not_array);
    }
    std::vector<std::vector<double>> rows;
    rows.reserve(array->size());
    for (const boost::json::value& element : *array) {
        rows.push_back(liveDataNumbers(element));
    }
    return rows;
}

uint64_t liveDataCount(const boost::json::value& value) {
    return jsonNumberToExactUnsigned(value);
}
