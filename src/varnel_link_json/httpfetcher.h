// One HTTP GET to a workstation over plain TCP within a time limit, without a session: the identity
// request. Stateless; the network work runs on a thread and event loop of its own per call.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "json_common/logging/errorobject.h"

class HttpFetcher {
public:
    // Body of a 200 answer as received (not parsed). timeLimit 0 means no limit. Blocks the caller.
    static std::expected<std::string, ErrorObject> getJson(std::string_view target, std::string_view host,
                                                           std::string_view port,
                                                           std::chrono::milliseconds timeLimit);

    // {"type":"REPLY","status":"FAILED","error":<error>} serialised compactly.
    static std::string makeErrorJsonReply(const boost::json::object& error);
};
