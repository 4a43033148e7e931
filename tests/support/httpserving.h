// Reading and answering plain HTTP requests with Beast, shared by the double's servers (internal to
// tests/support).
#pragma once

#include "support/doubleutil.h"
#include "support/httpanswer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>

template <class Body>
RecordedHttpRequest recordHttpRequest(const boost::beast::http::request<Body>& request) {
    RecordedHttpRequest record;
    record.method = std::string(request.method_string());
    record.target = std::string(request.target());
    record.version = request.version() == 11 ? "HTTP/1.1" : "HTTP/1.0";
    record.headers = headerList(request);
    return record;
}

// Writes `answer` (not a silent one) as a response that closes the connection; the caller ends it. The
// answer must outlive the call: pass a named object, not a temporary.
template <class Stream>
boost::asio::awaitable<void> writeHttpAnswer(Stream& stream, unsigned version, const HttpAnswer& answer) {
    namespace http = boost::beast::http;
    http::response<http::string_body> response;
    response.version(version);
    response.result(static_cast<unsigned>(answer.status));
    if (!answer.reason.empty())
        response.reason(answer.reason);
    response.set(http::field::server, "workstation-double");
    if (!answer.body.empty())
        response.set(http::field::content_type, answer.contentType);
    response.body() = answer.body;
    response.keep_alive(false);
    response.prepare_payload();
    co_await http::async_write(stream, response, boost::asio::as_tuple(boost::asio::use_awaitable));
}
