#pragma once
// Building blocks of the impedance parameter converters: described table rows in both directions and
// the all-or-nothing member checks of the readers. Depends on Boost.JSON, Boost.Describe and json_util.h.

#include "json_common/json_util.h"

#include <boost/describe/members.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

// Throws not_object for a non-object.
const boost::json::object& requireParameterObject(const boost::json::value& source);

// True when every key is present and a JSON number.
bool hasNumberMembers(const boost::json::object& object, std::initializer_list<std::string_view> keys);

// The "frequency_range" object when the outer numbers and the range's numbers are all present, and the
// table member (if named) is an array; nothing otherwise, which the readers answer with the zero record.
const boost::json::object* checkedFrequencyRange(const boost::json::object& outer,
                                                 std::initializer_list<std::string_view> outer_numbers,
                                                 std::initializer_list<std::string_view> range_numbers,
                                                 std::string_view table_key);

double numberMember(const boost::json::object& object, std::string_view key);
// Throws not_exact unless the member is exactly an unsigned 64-bit integer.
uint64_t countMember(const boost::json::object& object, std::string_view key);

// Set only when the member is a JSON boolean.
std::optional<bool> optionalBoolMember(const boost::json::object& object, std::string_view key);

// A described row of doubles and counts: members in declared order, counts as unsigned integers.
template <typename Row>
boost::json::object describedRowToJson(const Row& row) {
    boost::json::object result;
    using Members = boost::describe::describe_members<Row, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) {
        using Field = std::remove_cvref_t<decltype(row.*member.pointer)>;
        if constexpr (std::is_same_v<Field, double>) {
            result[member.name] = finiteOrNull(row.*member.pointer);
        } else {
            result[member.name] = row.*member.pointer;
        }
    });
    return result;
}

// Reads a described row: must be an object (not_object); each member present (size_mismatch) and a
// number (not_number), counts exact (not_exact); other members are ignored.
template <typename Row>
Row describedRowFromJson(const boost::json::value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        throwJsonError(boost::json::error::not_object);
    }
    Row row{};
    using Members = boost::describe::describe_members<Row, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) {
        const auto* field = object->if_contains(member.name);
        if (field == nullptr) {
            throwJsonError(boost::json::error::size_mismatch);
        }
        using Field = std::remove_cvref_t<decltype(row.*member.pointer)>;
        if constexpr (std::is_same_v<Field, double>) {
            row.*member.pointer = jsonNumberToDouble(*field);
        } else {
            row.*member.pointer = jsonNumberToExactUnsigned(*field);
        }
    });
    return row;
}

template <typename Row>
boost::json::array describedRowsToJson(const std::vector<Row>& rows) {
    return toJsonArray(rows, [](const Row& row) { return describedRowToJson(row); });
}

template <typename Row>
std::vector<Row> describedRowsFromJson(const boost::json::array& elements) {
    std::vector<Row> rows;
    rows.reserve(elements.size());
    for (const auto& element : elements) {
        rows.push_back(describedRowFromJson<Row>(element));
    }
    return rows;
}
