#pragma once
// JSON form of WorkstationInfo. Depends on workstation_info.h and Boost.JSON.

#include "json_common/configuration/device/workstation_info.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace boost::json {

// Nine keys in declared order; a mode outside the four is written as its number.
void tag_invoke(value_from_tag, value& target, const WorkstationInfo& info);
// Never throws: whatever is missing or of the wrong kind reads as the field's default.
WorkstationInfo tag_invoke(value_to_tag<WorkstationInfo>, const value& source);

} // namespace boost::json
