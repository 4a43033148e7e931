#pragma once
// What the workstation reports as its status ("/status"). Member names are the JSON keys; reading is
// strict (every member required, kinds checked, extra keys ignored) and throws boost::system::system_error
// with the boost::json::error of the first bad member. Depends on Boost.Describe and Boost.JSON.

#include <boost/describe/class.hpp>
#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <string>

struct WorkstationStatus {
    bool busy = false;
    std::int64_t uptime = 0;
    std::string last_dc_calibration;
};
BOOST_DESCRIBE_STRUCT(WorkstationStatus, (), (busy, uptime, last_dc_calibration))

namespace boost::json {
WorkstationStatus tag_invoke(value_to_tag<WorkstationStatus>, const value& source);
} // namespace boost::json
