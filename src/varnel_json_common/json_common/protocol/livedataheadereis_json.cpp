/*
 * Converts the impedance header and its impedance, path and potentiostat records to and from
 * Boost.JSON values through tag_invoke overloads. Writing builds each record as an object, with
 * the column lists placed by writeColumnList and the polynomials by their own conversion; the EIS
 * header nests the records in arrays. Reading is lenient: missing or mistyped members fall back to
 * defaults, and only the column and polynomial readers can throw.
 */
#include "json_common/protocol/livedataheadereis_json.h"

#include "json_common/json_util.h"

#include <boost/json/array.hpp>

namespace {

// Written on every header; the reader copies whatever strings it finds and does not compare them
// with these.
const char* const EIS_MEASUREMENT_TYPE = "Electrochemical Impedance Spectroscopy";
const char* const EIS_MEASUREMENT_TYPE_SHORT = "EIS";

// An absent or non-string member gives an empty string, so callers cannot tell the two apart.
std::string stringMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    if (member == nullptr || !member->is_string()) {
        return {};
    }
    return std::string(member->get_string());
}

template <typename Record> boost::json::array recordArray(const std::vector<Record>& records) {
    return toJsonArray(records, [](const Record& record) { return boost::json::value_from(record); });
}

// Each element goes through the matching value_to overload, so an exception from one element ends
// the whole list.
template <typename Record> std::vector<Record> recordList(const boost::json::array& elements) {
    std::vector<Record> records;
    records.reserve(elements.size());
    for (const auto& element : elements) {
        records.push_back(boost::json::value_to<Record>(element));
    }
    return records;
}

// An absent member gives the identity polynomial, as do null, non-arrays and [] through the
// UserPolynomial reader.
UserPolynomial polynomialMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    return member == nullptr ? UserPolynomial{} : boost::json::value_to<UserPolynomial>(*member);
}

// The members paths and potentiostats share, in their written order; the column arrays replace the
// placeholders so that the keys keep that order.
void appendChannelMembers(boost::json::object& result, const std::vector<ColumnHeader>& columns,
                          const UserPolynomial& polynomial, const std::string& uri) {
    result["dimensions"] = nullptr;
    result["polynomial"] = boost::json::value_from(polynomial);
    result["units"] = nullptr;
    result["uri"] = uri;
    writeColumnList(result, columns, false);
}

} // namespace

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const ImpedanceDataHeader& header) {
    object result;
    // The locators are nested under "paths"; the reader takes them only when both are strings.
    result["paths"] = object{{"numerator", header.numerator}, {"denominator", header.denominator}};
    result["impedance_name"] = header.impedance_name;
    writeColumnList(result, header.columns, false);
    target = std::move(result);
}

ImpedanceDataHeader tag_invoke(value_to_tag<ImpedanceDataHeader>, const value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        return {};
    }
    std::string numerator;
    std::string denominator;
    if (const auto* paths = object->if_contains("paths"); paths != nullptr && paths->is_object()) {
        const auto* num = paths->get_object().if_contains("numerator");
        const auto* den = paths->get_object().if_contains("denominator");
        // If either locator is missing or not a string, both stay empty, and the constructor then
        // derives no name.
        if (num != nullptr && num->is_string() && den != nullptr && den->is_string()) {
            numerator = num->get_string();
            denominator = den->get_string();
        }
    }
    // The column arrays are read from the same object as the other members; a missing
    // "impedance_name" yields a name derived from the locators.
    return ImpedanceDataHeader(numerator, denominator, value_to<std::vector<ColumnHeader>>(source),
                               stringMember(*object, "impedance_name"));
}

void tag_invoke(value_from_tag, value& target, const PathDataHeader& header) {
    object result;
    result["name"] = header.name;
    // The name comes first, then the members shared with potentiostats.
    appendChannelMembers(result, header.columns, header.polynomial, header.uri);
    target = std::move(result);
}

PathDataHeader tag_invoke(value_to_tag<PathDataHeader>, const value& source) {
    PathDataHeader header;
    const auto* object = source.if_object();
    // A non-object gives a header with an empty name, while an object without a string name gets
    // "unnamed".
    if (object == nullptr) {
        return header;
    }
    const auto* name = object->if_contains("name");
    header.name = name != nullptr && name->is_string() ? std::string(name->get_string()) : "unnamed";
    header.uri = stringMember(*object, "uri");
    header.columns = value_to<std::vector<ColumnHeader>>(source);
    header.polynomial = polynomialMember(*object, "polynomial");
    return header;
}

void tag_invoke(value_from_tag, value& target, const PotentiostatDataHeader& header) {
    object result;
    appendChannelMembers(result, header.columns, header.polynomial, header.uri);
    target = std::move(result);
}

PotentiostatDataHeader tag_invoke(value_to_tag<PotentiostatDataHeader>, const value& source) {
    PotentiostatDataHeader header;
    const auto* object = source.if_object();
    if (object == nullptr) {
        return header;
    }
    header.uri = stringMember(*object, "uri");
    // Older workstations name the member after the potentiostatic polynomial.
    const bool current_key = object->contains("polynomial");
    header.polynomial = polynomialMember(*object, current_key ? "polynomial" : "potentiostatic_polynomial");
    header.columns = value_to<std::vector<ColumnHeader>>(source);
    return header;
}

void tag_invoke(value_from_tag, value& target, const LiveDataHeaderEis& header) {
    object meta;
    // Meta columns are written into their own object, without urns, and added last under "meta".
    writeColumnList(meta, header.columns, false);
    object result;
    result["measurement_type"] = EIS_MEASUREMENT_TYPE;
    result["measurement_type_short"] = EIS_MEASUREMENT_TYPE_SHORT;
    result["impedances"] = recordArray(header.impedances);
    result["paths"] = recordArray(header.paths);
    result["async_paths"] = recordArray(header.async_paths);
    result["potentiostats"] = recordArray(header.potentiostats);
    result["meta"] = std::move(meta);
    target = std::move(result);
}

LiveDataHeaderEis tag_invoke(value_to_tag<LiveDataHeaderEis>, const value& source) {
    LiveDataHeaderEis header;
    const auto* object = source.if_object();
    if (object == nullptr) {
        return header;
    }
    const auto* type = object->if_contains("measurement_type");
    const auto* type_short = object->if_contains("measurement_type_short");
    const auto* meta = object->if_contains("meta");
    const auto* impedances = object->if_contains("impedances");
    const auto* paths = object->if_contains("paths");
    const auto* async_paths = object->if_contains("async_paths");
    const auto* potentiostats = object->if_contains("potentiostats");
    // All seven members must be present with these types, otherwise the whole header stays empty;
    // e.g. a missing "async_paths" array discards the impedances too.
    if (type == nullptr || !type->is_string() || type_short == nullptr || !type_short->is_string() ||
        meta == nullptr || !meta->is_object() || impedances == nullptr || !impedances->is_array() ||
        paths == nullptr || !paths->is_array() || async_paths == nullptr || !async_paths->is_array() ||
        potentiostats == nullptr || !potentiostats->is_array()) {
        return header;
    }
    header.measurement_type = textUpToNul(type->get_string());
    header.measurement_type_short = textUpToNul(type_short->get_string());
    // Meta columns are read from the nested object, not from the header object itself.
    header.columns = value_to<std::vector<ColumnHeader>>(*meta);
    header.impedances = recordList<ImpedanceDataHeader>(impedances->get_array());
    header.paths = recordList<PathDataHeader>(paths->get_array());
    header.async_paths = recordList<PathDataHeader>(async_paths->get_array());
    header.potentiostats = recordList<PotentiostatDataHeader>(potentiostats->get_array());
    return header;
}

} // namespace boost::json
