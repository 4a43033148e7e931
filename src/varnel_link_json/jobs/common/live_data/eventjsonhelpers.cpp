#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

#include <boost/json/error.hpp>
#include <boost/system/system_error.hpp>

#include <cmath>

namespace {

[[noreturn]] void throwJsonError(boost::json::error error) {
    throw boost::system::system_error(boost::json::make_error_code(error));
}

bool isStringEqual(const boost::json::value* value, std::string_view text) {
    return value != nullptr && value->is_string() && std::string_view(value->get_string()) == text;
}

} // namespace

bool isEventOfType(boost::system::error_code& ec, const boost::json::value& message,
                   std::string_view eventType) {
    ec.clear();
    const boost::json::value* type = message.find_pointer("/type", ec);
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
    switch (value.kind()) {
    case boost::json::kind::double_: return value.get_double();
    case boost::json::kind::int64: return static_cast<double>(value.get_int64());
    case boost::json::kind::uint64: return static_cast<double>(value.get_uint64());
    default: throwJsonError(boost::json::error::not_number);
    }
}

std::vector<double> liveDataNumbers(const boost::json::value& value) {
    const boost::json::array* array = value.if_array();
    if (array == nullptr) {
        throwJsonError(boost::json::error::not_array);
    }
    std::vector<double> numbers;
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
    switch (value.kind()) {
    case boost::json::kind::uint64: return value.get_uint64();
    case boost::json::kind::int64:
        if (value.get_int64() < 0) {
            throwJsonError(boost::json::error::not_exact);
        }
        return static_cast<uint64_t>(value.get_int64());
    case boost::json::kind::double_: {
        const double number = value.get_double();
        // 2^64 itself is representable as a double but not as the count.
        if (!(number >= 0.0 && number < 18446744073709551616.0) || std::trunc(number) != number) {
            throwJsonError(boost::json::error::not_exact);
        }
        return static_cast<uint64_t>(number);
    }
    default: throwJsonError(boost::json::error::not_number);
    }
}
