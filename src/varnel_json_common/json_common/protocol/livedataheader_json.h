#pragma once
// JSON forms of column lists (parallel arrays "dimensions", "units", "urns") and of LiveDataHeader.
// Depends on livedataheader.h and Boost.JSON.

#include "json_common/protocol/livedataheader.h"

#include <boost/json/conversion.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include <vector>

// Puts the parallel arrays into `target` ("dimensions", "units", then "urns" when asked for).
void writeColumnList(boost::json::object& target, const std::vector<ColumnHeader>& columns, bool with_urns);

namespace boost::json {

// Non-objects and objects without both "dimensions" and "units" arrays give an empty list; the shortest
// array decides the count. A used element that is not a string throws system_error (not_string).
std::vector<ColumnHeader> tag_invoke(value_to_tag<std::vector<ColumnHeader>>, const value& source);

void tag_invoke(value_from_tag, value& target, const LiveDataHeader& header);
// A wrong shape gives an empty header; only a non-string column entry throws.
LiveDataHeader tag_invoke(value_to_tag<LiveDataHeader>, const value& source);

} // namespace boost::json
