#pragma once
// JSON reader of an impedance live-data row: value_to<LiveDataRowEis>(event object). An event object
// lacking one of its six arrays reads as an empty row; wrong element kinds throw
// boost::system::system_error (not_array / not_number).

#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"

#include <boost/json/conversion.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

// The same reading for an event object at hand, without copying it into a value.
LiveDataRowEis liveDataRowEisFromEvent(const boost::json::object& event);

namespace boost::json {

LiveDataRowEis tag_invoke(value_to_tag<LiveDataRowEis>, const value& source);

} // namespace boost::json
