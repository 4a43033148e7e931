// Plain HTTP requests to the double and its answers to them: what the identity server and the WebSocket
// server (for requests that are no upgrade) share. Depends on the standard library only.
#pragma once

#include <functional>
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
    // A workstation's answer: `identityBody` to GET /id, 404 "Not Found" to anything else.
    static HttpAnswer identity(const RecordedHttpRequest& request, std::string identityBody) {
        if (request.method == "GET" && request.target == "/id")
            return ok(std::move(identityBody));
        return withStatus(404, "Not Found");
    }
};

using HttpHandler = std::function<HttpAnswer(const RecordedHttpRequest&)>;
