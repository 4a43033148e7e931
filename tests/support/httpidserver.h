// HTTP server of the workstation double for the identity request: answers on 127.0.0.1 (ephemeral
// port) with a configurable status, reason and body, or not at all. Records every request it read. (The
// WebSocket server answers the identity request on its own port too; see WorkstationDouble::setHttpHandler.)
// Handlers and answers may be changed at any time from any thread.
#pragma once

#include "support/httpanswer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HttpIdServer {
public:
    using Handler = HttpHandler;

    // The identity answers a workstation gives, as bodies of a 200 answer.
    static std::string successBody(std::string_view serialNumber = "KM3-DOUBLE-0001");
    static std::string errorBody();              // "status" "FAILED" with an error object
    static std::string missingWorkstationBody(); // "status" "SUCCESS" without "workstation"

    HttpIdServer();
    ~HttpIdServer();
    HttpIdServer(const HttpIdServer&) = delete;
    HttpIdServer& operator=(const HttpIdServer&) = delete;

    void start(); // binds 127.0.0.1:0; throws when binding fails
    void stop();
    std::uint16_t port() const;

    // Default: GET /id answers successBody(), every other target 404 "Not Found".
    void setHandler(Handler handler);
    void setAnswer(HttpAnswer answer); // the same answer for every request

    std::vector<RecordedHttpRequest> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
