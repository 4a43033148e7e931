/*
 * Performs a blocking HTTP/1.1 GET. getJson starts a thread with its own single-threaded
 * io_context, where the fetchSteps coroutine resolves, connects, writes and reads while an
 * optional timer can emit a cancellation signal bound to the coroutine. FetchState is shared by
 * the coroutine, the timer handler and the completion handler, and it owns the stream, timer,
 * signal and promise. The finished flag makes sure the promise is settled only once and tells the
 * timer handler not to cancel a finished fetch. The caller joins the thread and then reads the
 * future.
 */
#include "varnel_link_json/httpfetcher.h"

#include <future>
#include <memory>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/serialize.hpp>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

using FetchResult = std::expected<std::string, ErrorObject>;

// as_tuple makes each await return the error code together with the result instead of throwing, so
// each step checks its own error.
constexpr auto awaitTuple = net::as_tuple(net::use_awaitable);

struct FetchState {
    explicit FetchState(const net::any_io_executor& executor) : timer(executor), stream(executor) {}
    net::steady_timer timer;
    beast::tcp_stream stream;
    net::cancellation_signal cancel;
    // Set only by the timer handler. A step that is cancelled while it runs reports its own error
    // code, while a time-out that lands after a step succeeded is caught by the checks that follow
    // the steps.
    bool timedOut = false;
    // Set once the promise is settled; it keeps the timer handler from cancelling and the
    // completion handler from setting the promise a second time.
    bool finished = false;
    std::promise<FetchResult> promise;
};

ErrorObject timedOutError() {
    return ErrorObject(ErrorCodeEnum::OPERATION_TIMED_OUT, "operation timed out");
}

net::awaitable<FetchResult> fetchSteps(std::shared_ptr<FetchState> state, std::string target,
                                       std::string host, std::string port) {
    auto executor = co_await net::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [resolveError, endpoints] =
        co_await resolver.async_resolve(host, port, tcp::resolver::flags(), awaitTuple);
    if (resolveError) {
        co_return std::unexpected(
            ErrorObject(ErrorCodeEnum::CONNECTION_DNS_ERROR, "dns error: {0}", resolveError.what()));
    }
    if (state->timedOut)
        co_return std::unexpected(timedOutError());

    // Tries the resolved endpoints in turn until one connects.
    auto [connectError, endpoint] = co_await state->stream.async_connect(endpoints, awaitTuple);
    if (connectError)
        co_return std::unexpected(ErrorObject(ErrorCodeEnum::CONNECTION_FAILED, "failed to connect"));
    if (state->timedOut)
        co_return std::unexpected(timedOutError());

    // Version 11 is HTTP/1.1; "Connection: close" asks the server to end the connection after its
    // response.
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::connection, "close");
    request.set(http::field::host, host);
    request.set(http::field::user_agent, "varnel_link_lib");
    auto [writeError, written] = co_await http::async_write(state->stream, request, awaitTuple);
    if (writeError) {
        co_return std::unexpected(ErrorObject(ErrorCodeEnum::FAILED_TO_WRITE_TO_SOCKET,
                                              "failed to write to socket: {0}", writeError.what()));
    }
    if (state->timedOut)
        co_return std::unexpected(timedOutError());

    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // No time-out check follows the read, so a successful read goes on to the status check even if
    // the timer fired meanwhile.
    auto [readError, read] = co_await http::async_read(state->stream, buffer, response, awaitTuple);
    if (readError) {
        co_return std::unexpected(ErrorObject(ErrorCodeEnum::FAILED_TO_READ_FROM_SOCKET,
                                              "failed to read from socket: {0}", readError.what()));
    }

    // Any status other than 200, other 2xx codes included, is an error. When the server sends no
    // reason, the standard text is used, for example "Not Found" for 404.
    if (response.result_int() != 200) {
        std::string reason(response.reason());
        if (reason.empty())
            reason = std::string(http::obsolete_reason(response.result()));
        co_return std::unexpected(ErrorObject(ErrorCodeEnum::CONNECTION_HTTP_ERROR,
                                              "http error code {0} occured: {1}",
                                              static_cast<std::int64_t>(response.result_int()), reason));
    }
    beast::error_code ignored;
    // A shutdown error is ignored because the body has already been read in full.
    state->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return std::move(response.body());
}

net::awaitable<void> fetchTask(std::shared_ptr<FetchState> state, std::string target, std::string host,
                               std::string port) {
    // fetchSteps returns its failures as values, so only exceptions reach the completion handler.
    FetchResult result = co_await fetchSteps(state, std::move(target), std::move(host), std::move(port));
    state->promise.set_value(std::move(result));
    state->finished = true;
    // Cancelling the timer leaves the loop with no pending work, so ioc.run returns.
    state->timer.cancel();
}

} // namespace

std::expected<std::string, ErrorObject> HttpFetcher::getJson(std::string_view target, std::string_view host,
                                                             std::string_view port,
                                                             std::chrono::milliseconds timeLimit) {
    std::promise<FetchResult> promise;
    auto future = promise.get_future();
    // Captures target, host, port and timeLimit by reference; they remain valid because the thread
    // is joined before getJson returns.
    std::thread worker([&, promise = std::move(promise)]() mutable {
        net::io_context ioc(1);
        auto state = std::make_shared<FetchState>(ioc.get_executor());
        state->promise = std::move(promise);
        // A limit of 0 sets no timer, and the fetch then waits on the network alone.
        if (timeLimit.count() != 0) {
            state->timer.expires_after(timeLimit);
            state->timer.async_wait([state](boost::system::error_code ec) {
                // ec is set when fetchTask or the completion handler cancelled the timer; finished
                // covers a timer that had already expired when the fetch ended.
                if (ec || state->finished)
                    return;
                state->timedOut = true;
                state->cancel.emit(net::cancellation_type::all);
            });
        }
        // The string views are copied into strings, because the coroutine keeps its parameters
        // beyond this call.
        net::co_spawn(ioc, fetchTask(state, std::string(target), std::string(host), std::string(port)),
                      net::bind_cancellation_slot(state->cancel.slot(), [state](std::exception_ptr error) {
                          // Only an allocation failure or the like gets here; hand it to the caller.
                          if (error && !state->finished) {
                              state->finished = true;
                              state->promise.set_exception(error);
                              state->timer.cancel();
                          }
                      }));
        ioc.run();
    });
    worker.join();
    // get rethrows an exception that the completion handler stored in the promise.
    return future.get();
}

std::string HttpFetcher::makeErrorJsonReply(const boost::json::object& error) {
    boost::json::object reply;
    reply["type"] = "REPLY";
    reply["status"] = "FAILED";
    // The error object is stored in the reply as given, under "error".
    reply["error"] = error;
    return boost::json::serialize(reply);
}
