// bench-native: the native clients of scripts/bench, each timing one receive from bench-standin and
// printing "seconds <s> rows <n> peak_kb <k>" (peak_kb: growth of the peak resident size over the run).
//   bench-native raw <port> <frames>         Beast receive of <frames> messages, nothing else
//   bench-native raw-json <port> <frames>    the same plus a stock Boost.JSON parse of each message
//   bench-native async-json <port> <frames>  the same with asynchronous reads in a coroutine, as a client
//                                            that must also send and keep time has to read
//   bench-native library <port> <rows>       the library, a native rows handler counting <rows> rows
//   bench-native raw-blob <port>             Beast receive of one binary message
//   bench-native raw-download <port>         from the workstation double: the last JOB_RESULT resource
//                                            downloaded with a hand-written request, Beast receive only
#include <sys/resource.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/varnellink.h"

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
namespace json = boost::json;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the current resident size in kB from the "VmRSS:" line of /proc/self/status; strtol
// starts after the six-character prefix, skips the padding and stops at " kB". It yields 0 when
// the file or the line is missing, and main then reports the whole peak as growth.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// ru_maxrss is the process's resident high-water mark, in kilobytes on Linux; it never falls, so
// the difference main prints is growth of the peak over the run.
long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Counts the entries of event.data: a header event without "data" counts 0, and a rows event of
// 100 rows counts 100. A message that is not an object or has no "event" throws, which ends the
// run through main's catch with status 1.
std::size_t rowsIn(const json::value& message) {
    const json::value* data = message.as_object().at("event").as_object().if_contains("data");
    return data != nullptr && data->is_array() ? data->get_array().size() : 0;
}

// std::stoi throws on a non-numeric port, again reaching main's catch. The message limit is raised
// to 1 GiB before the handshake so that a whole stored result can arrive as one message.
void open(websocket::stream<tcp::socket>& ws, const std::string& port) {
    ws.next_layer().connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))));
    ws.read_message_max(std::size_t{1} << 30);
    ws.handshake("127.0.0.1", "/");
}

// Reads exactly `frames` messages. Rows are counted only when `parse` is set; otherwise the result
// is 0.
std::size_t rawReceive(const std::string& port, std::size_t frames, bool parse) {
    net::io_context io;
    websocket::stream<tcp::socket> ws(io);
    open(ws, port);
    boost::beast::flat_buffer buffer;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        ws.read(buffer);
        if (parse) {
            const auto data = buffer.data();
            rows += rowsIn(json::parse(std::string_view(static_cast<const char*>(data.data()), data.size())));
        }
        // Empties the buffer but keeps its capacity; without it the next read would append, and
        // parse would see two JSON texts run together.
        buffer.consume(buffer.size());
    }
    // The close handshake falls inside the timed span.
    ws.close(websocket::close_code::normal);
    return rows;
}

// The double's newest result downloaded with the fewest steps a client can take: list, then download.
std::size_t rawDownload(const std::string& port) {
    net::io_context io;
    websocket::stream<tcp::socket> ws(io);
    open(ws, port);
    boost::beast::flat_buffer buffer;
    // The view stays valid only until the buffer is consumed, so each reply is parsed before
    // consume.
    const auto text = [&] {
        const auto data = buffer.data();
        return std::string_view(static_cast<const char*>(data.data()), data.size());
    };
    ws.write(net::buffer(std::string(R"({"do":"/JOB_RESULT/list","request_id":"bench-1"})")));
    std::string resourceId;
    // Replies without "resources" are skipped until the list arrives, and the newest resource is
    // taken as the last entry of that list.
    while (resourceId.empty()) {
        ws.read(buffer);
        const json::value reply = json::parse(text());
        buffer.consume(buffer.size());
        if (const json::value* list = reply.as_object().if_contains("resources"))
            resourceId = json::value_to<std::string>(list->as_array().back().as_object().at("resource_id"));
    }
    ws.write(net::buffer(json::serialize(json::object{
        {"do", "/JOB_RESULT/download"}, {"resource_id", resourceId}, {"request_id", "bench-2"}})));
    std::size_t bytes = 0;
    // Text messages such as replies or events are dropped until the first binary message. Its byte
    // count is returned and printed as "rows".
    while (bytes == 0) {
        ws.read(buffer);
        if (ws.got_binary())
            bytes = buffer.size();
        buffer.consume(buffer.size());
    }
    ws.close(websocket::close_code::normal);
    return bytes;
}

// Does the same work as raw-json, but with asynchronous reads inside a coroutine; io.run returns
// once the coroutine ends. Capturing rows by reference holds because run blocks until then.
std::size_t asyncReceive(const std::string& port, std::size_t frames) {
    net::io_context io;
    std::size_t rows = 0;
    net::co_spawn(
        io,
        [&]() -> net::awaitable<void> {
            // as_tuple returns errors as values instead of throwing. The read checks its error
            // itself, while the close's error is left unchecked.
            const auto awaitTuple = net::as_tuple(net::use_awaitable);
            websocket::stream<boost::beast::tcp_stream> ws(co_await net::this_coro::executor);
            co_await ws.next_layer().async_connect(
                tcp::endpoint(net::ip::make_address("127.0.0.1"),
                              static_cast<unsigned short>(std::stoi(port))),
                net::use_awaitable);
            ws.read_message_max(std::size_t{1} << 30);
            co_await ws.async_handshake("127.0.0.1", "/", net::use_awaitable);
            boost::beast::flat_buffer buffer;
            for (std::size_t i = 0; i < frames; ++i) {
                auto [ec, size] = co_await ws.async_read(buffer, awaitTuple);
                if (ec)
                    throw boost::system::system_error(ec);
                const auto data = buffer.data();
                rows +=
                    rowsIn(json::parse(std::string_view(static_cast<const char*>(data.data()), data.size())));
                buffer.consume(buffer.size());
            }
            co_await ws.async_close(websocket::close_code::normal, awaitTuple);
        },
        [](std::exception_ptr error) {
            if (error)
                std::rethrow_exception(error);
        });
    io.run();
    return rows;
}

// The mutex guards rows between the handler and the waiting thread. Rows arrive in whole events,
// so the count can overshoot: with wanted 150 and 100-row events, 200 is returned.
std::size_t libraryReceive(const std::string& port, std::size_t wanted) {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t rows = 0;
    VarnelLink link("127.0.0.1", port);
    link.setEventHandler(VarnelLinkEventHandler::makeLiveDataRowsEventHandler(
        [&](const std::vector<std::vector<double>>& received) {
            std::lock_guard lock(mutex);
            rows += received.size();
            if (rows >= wanted)
                done.notify_all();
        }));
    if (const ErrorObject error = link.connect(); !error.isNone()) {
        std::cerr << "bench-native: connect failed\n";
        std::exit(1);
    }
    std::unique_lock lock(mutex);
    // The predicate covers a notify that came before the wait, as well as spurious wakes. After
    // five minutes the run exits with status 1.
    if (!done.wait_for(lock, std::chrono::minutes(5), [&] { return rows >= wanted; })) {
        std::cerr << "bench-native: rows missing\n";
        std::exit(1);
    }
    // Unlocks before disconnect, so a handler call still in flight is not blocked on the mutex
    // this thread holds.
    lock.unlock();
    link.disconnect();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr
            << "usage: bench-native raw|raw-json|async-json|library|raw-blob|raw-download <port> [count]\n";
        return 2;
    }
    const std::string mode = argv[1];
    const std::string port = argv[2];
    // A missing count means 1. A non-numeric count reads as 0, and the receive loops then read
    // nothing.
    const std::size_t count = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const long baseKb = residentKb();
    // The timer starts after the baseline and covers connecting, receiving and closing.
    const auto start = Clock::now();
    std::size_t rows = 0;
    try {
        if (mode == "raw")
            rows = rawReceive(port, count, false);
        else if (mode == "raw-json")
            rows = rawReceive(port, count, true);
        else if (mode == "async-json")
            rows = asyncReceive(port, count);
        else if (mode == "library")
            rows = libraryReceive(port, count);
        else if (mode == "raw-download")
            rows = rawDownload(port);
        else if (mode == "raw-blob")
            rows = rawReceive(port, 1, false);
        else {
            std::cerr << "bench-native: unknown mode " << mode << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "bench-native: " << e.what() << "\n";
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Example: a 4000 kB baseline with a 12000 kB peak prints peak_kb 8000.
    std::printf("seconds %.6f rows %zu peak_kb %ld\n", seconds, rows, peakKb() - baseKb);
    return 0;
}
