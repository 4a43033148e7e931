/*
 * Stores column headers as parallel JSON arrays, "dimensions", "units" and optionally "urns",
 * where position i in each array describes column i. It also converts LiveDataHeader to and from
 * an object with its two type texts and such a column object. On reading, a wrong outer shape
 * gives an empty result. A non-string array element instead throws.
 */
#include "json_common/protocol/livedataheader_json.h"

#include "json_common/json_util.h"

#include <boost/json/array.hpp>

#include <algorithm>

namespace {

// Throwing here, rather than skipping the element, keeps the parallel arrays from falling out of
// step.
std::string columnText(const boost::json::value& element) {
    if (!element.is_string()) {
        throwJsonError(boost::json::error::not_string);
    }
    return textUpToNul(element.get_string());
}

// The pointer to member selects which text of each column fills the array.
boost::json::array textArray(const std::vector<ColumnHeader>& columns, std::string ColumnHeader::*field) {
    return toJsonArray(columns,
                       [&](const ColumnHeader& column) { return boost::json::value(column.*field); });
}

} // namespace

void writeColumnList(boost::json::object& target, const std::vector<ColumnHeader>& columns, bool with_urns) {
    target["dimensions"] = textArray(columns, &ColumnHeader::dimension);
    target["units"] = textArray(columns, &ColumnHeader::unit);
    // Without urns, a reader of this object leaves every urn empty.
    if (with_urns) {
        target["urns"] = textArray(columns, &ColumnHeader::urn);
    }
}

namespace boost::json {

std::vector<ColumnHeader> tag_invoke(value_to_tag<std::vector<ColumnHeader>>, const value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        return {};
    }
    const auto* dimensions = object->if_contains("dimensions");
    const auto* units = object->if_contains("units");
    if (dimensions == nullptr || units == nullptr || !dimensions->is_array() || !units->is_array()) {
        return {};
    }
    const auto* urns_value = object->if_contains("urns");
    // A "urns" value that is present but not an array is treated as if it were absent.
    const array* urns = urns_value != nullptr ? urns_value->if_array() : nullptr;

    // Only positions present in every array become columns. For example, 3 dimensions and 2 units
    // give 2 columns; adding a 1-element urns array gives 1 column.
    std::size_t count = std::min(dimensions->get_array().size(), units->get_array().size());
    if (urns != nullptr) {
        count = std::min(count, urns->size());
    }
    std::vector<ColumnHeader> columns;
    columns.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ColumnHeader column;
        column.dimension = columnText(dimensions->get_array()[i]);
        column.unit = columnText(units->get_array()[i]);
        if (urns != nullptr) {
            column.urn = columnText((*urns)[i]);
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

void tag_invoke(value_from_tag, value& target, const LiveDataHeader& header) {
    object columns;
    // The header form always includes the urns, even when they are empty.
    writeColumnList(columns, header.columns, true);
    object result;
    result["measurement_type"] = header.measurement_type;
    result["measurement_type_short"] = header.measurement_type_short;
    result["columns"] = std::move(columns);
    target = std::move(result);
}

LiveDataHeader tag_invoke(value_to_tag<LiveDataHeader>, const value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        return {};
    }
    const auto* type = object->if_contains("measurement_type");
    const auto* type_short = object->if_contains("measurement_type_short");
    const auto* columns = object->if_contains("columns");
    // Any missing or wrong-typed key gives a default-constructed header. A valid columns object
    // with bad arrays still yields a header, just with no columns.
    if (type == nullptr || !type->is_string() || type_short == nullptr || !type_short->is_string() ||
        columns == nullptr || !columns->is_object()) {
        return {};
    }
    return LiveDataHeader(textUpToNul(type->get_string()), textUpToNul(type_short->get_string()),
                          value_to<std::vector<ColumnHeader>>(*columns));
}

} // namespace boost::json
