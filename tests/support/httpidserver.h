// HTTP server of the workstation double for the identity request: answers on 127.0.0.1 (ephemeral
// port) with a configurable status, reason and body, or not at all. Records every request it read.
// Handlers and answers may be changed at any time from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RecordedHttpRequest {
    std::string method;
    std::string target;
    std::string version;                                      // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers; // in the order received

    std::optional<std::string> header(std::string_view name) const; // case-insensitive
};

struct HttpAnswer {
    int status = 200;
    std::string reason; // empty: the standard phrase of the status
    std::string body;
    std::string contentType = "application/json";
    bool silent = false; // read the request, never answer, keep the connection open

    static HttpAnswer ok(std::string body) { return {200, {}, std::move(body)}; }
    static HttpAnswer withStatus(int code, std::string reason = {}, std::string body = {}) {
        return {code, std::move(reason), std::move(body)};
    }
    static HttpAnswer never() {
        HttpAnswer a;
        a.silent = true;
        return a;
    }
};

class HttpIdServer {
public:
    using Handler = std::function<HttpAnswer(const RecordedHttpRequest&)>;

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
