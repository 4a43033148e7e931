#pragma once
// JSON reader of an impedance wave fragment: value_to<LiveDataWavesEis>(event object). Without a
// "paths_waves" array the result is the empty fragment; wrong element kinds and an "offset" or
// "full_wave_size" that is not a non-negative integral number throw boost::system::system_error.

#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis.h"

#include <boost/json/conversion.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

// The same reading for an event object at hand, without copying it into a value.
LiveDataWavesEis liveDataWavesEisFromEvent(const boost::json::object& event);

namespace boost::json {

LiveDataWavesEis tag_invoke(value_to_tag<LiveDataWavesEis>, const value& source);

} // namespace boost::json
