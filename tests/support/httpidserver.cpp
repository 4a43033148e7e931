/*
 * Serves the identity request over plain HTTP on a loopback listener. Each accepted connection
 * runs serve on the single loop thread, which reads one request, records it under the mutex, asks
 * the current handler for an answer, and then either writes it and half-closes or holds the
 * connection open. The mutex guards the handler and the recorded requests, which test threads read
 * and replace while the loop runs. The live map is touched only on the loop thread, so stop()
 * closes those sockets through a task posted to that loop.
 */
#include "support/httpidserver.h"

#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include "support/doubleutil.h"
#include "support/httpserving.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

std::optional<std::string> RecordedHttpRequest::header(std::string_view name) const {
    return findHeader(headers, name);
}

// Adds the handler, the request log and the live-connection map to the listener state. mutex and
// changed are mutable so that the const readers can lock and wait.
struct HttpIdServer::Impl : LoopbackTcpServer {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Handler handler;
    std::vector<RecordedHttpRequest> requests;
    // Holds pointers to sockets owned by running serve coroutines, keyed by a per-connection id.
    // Each entry is removed when its coroutine ends, so stop() only closes sockets that still
    // exist.
    std::map<std::uint64_t, tcp::socket*> live; // loop thread only
    std::uint64_t nextId = 0;

    net::awaitable<void> serve(tcp::socket socket);
};

// Builds {"status":"SUCCESS","workstation":{...}} with the given serial number and fixed values
// for every other field. JsonWorkstation parses this same body for its default workstation info.
std::string HttpIdServer::successBody(std::string_view serialNumber) {
    boost::json::object workstation{
        {"protocol_version", 12},
        {"serial_number", serialNumber},
        {"model_name", "KM3"},
        {"firmware_version", "1.2.3"},
        {"firmware_build_id", "double-build"},
        {"cpu_card_uuid", "00000000-0000-4000-8000-000000000001"},
        {"system_mac", "02:00:00:00:00:01"},
        {"system_name", "workstation-double"},
        {"mode", "NORMAL"},
    };
    return boost::json::serialize(boost::json::object{{"status", "SUCCESS"}, {"workstation", workstation}});
}

std::string HttpIdServer::errorBody() {
    boost::json::object error{{"number", 4103},
                              {"code", "OPERATION_TIMED_OUT"},
                              {"message", "operation timed out"},
                              {"message_parameters", boost::json::array{}}};
    return boost::json::serialize(boost::json::object{{"status", "FAILED"}, {"error", error}});
}

std::string HttpIdServer::missingWorkstationBody() {
    return boost::json::serialize(boost::json::object{{"status", "SUCCESS"}});
}

net::awaitable<void> HttpIdServer::Impl::serve(tcp::socket socket) {
    // The pre-increment makes the first connection's id 1.
    const auto id = ++nextId;
    live[id] = &socket;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    // Only one request is read per connection. On a read error, such as the peer closing or stop()
    // closing the socket, nothing is recorded and the coroutine just ends.
    auto [readError, n] =
        co_await http::async_read(socket, buffer, request, net::as_tuple(net::use_awaitable));
    if (!readError) {
        const RecordedHttpRequest record = recordHttpRequest(request);
        // The handler is copied while the lock is held, so setHandler on another thread can
        // replace it without racing the call below, which runs unlocked.
        Handler current;
        {
            std::lock_guard lock(mutex);
            requests.push_back(record);
            current = handler;
        }
        // Wakes waitForRequests callers; their count includes every request read since
        // construction.
        changed.notify_all();

        // With no handler the answer is 404 "Not Found", and a throwing handler yields a bare 500.
        const HttpAnswer answer = askHandler(current, record, HttpAnswer::withStatus(404, "Not Found"),
                                             HttpAnswer::withStatus(500));
        if (answer.silent) {
            // The connection stays open until the peer closes it or stop() closes the socket.
            co_await holdOpen(socket);
        } else {
            // answer is a named local, as writeHttpAnswer requires. Afterwards only the send side
            // is shut, and the socket closes when the coroutine ends.
            co_await writeHttpAnswer(socket, request.version(), answer);
            beast::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_send, ignored);
        }
    }
    // Runs on every path out of the coroutine, so stop() never touches a finished socket.
    live.erase(id);
}

HttpIdServer::HttpIdServer() : impl_(std::make_unique<Impl>()) {
    impl_->handler = [](const RecordedHttpRequest& request) {
        return HttpAnswer::identity(request, successBody());
    };
}

HttpIdServer::~HttpIdServer() {
    stop();
}

void HttpIdServer::start() {
    // The raw Impl pointer stays valid because the destructor joins the loop thread through stop()
    // before impl_ is freed. Nothing needs doing per accept, so onAccept is empty.
    impl_->startServing([impl = impl_.get()](tcp::socket socket) { return impl->serve(std::move(socket)); },
                        [] {});
}

void HttpIdServer::stop() {
    // Runs on the loop thread after the acceptor closes. Closing each socket makes its pending
    // read fail, so its serve coroutine erases itself and ends.
    impl_->stopServing([impl = impl_.get()] {
        beast::error_code ignored;
        for (auto& [id, socket] : impl->live)
            socket->close(ignored);
    });
}

std::uint16_t HttpIdServer::port() const {
    return impl_->port;
}

void HttpIdServer::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void HttpIdServer::setAnswer(HttpAnswer answer) {
    setHandler([answer](const RecordedHttpRequest&) { return answer; });
}

std::vector<RecordedHttpRequest> HttpIdServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

bool HttpIdServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Returns true at once when enough requests are already recorded, and false when the timeout
    // passes first.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}
