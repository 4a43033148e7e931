#pragma once
// One WebSocket connection held by the workstation's server. Member names are the JSON keys; reading
// is strict like WorkstationStatus and throws boost::system::system_error on the first bad member.
// Depends on Boost.Describe and Boost.JSON.

#include <boost/describe/class.hpp>
#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <string>

struct WebsocketConnectionInfo {
    std::string connection_id;
    std::string connected_since;
    std::string remote_addr;
    std::int32_t remote_port = 0;
    std::string target;
    std::string user_agent;
    bool using_tls = false;
};
BOOST_DESCRIBE_STRUCT(WebsocketConnectionInfo, (),
                      (connection_id, connected_since, remote_addr, remote_port, target, user_agent,
                       using_tls))

namespace boost::json {
WebsocketConnectionInfo tag_invoke(value_to_tag<WebsocketConnectionInfo>, const value& source);
} // namespace boost::json
