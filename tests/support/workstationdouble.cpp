/*
 * Runs a loopback WebSocket server for tests, plain or TLS, that takes each accepted TCP socket
 * through one coroutine: an optional fault, the TLS handshake, reading one HTTP request, an
 * optional plain HTTP answer, recording the upgrade, asking the upgrade handler, the WebSocket
 * accept, then a read loop that records messages and hands them to handlers. Each connection is a
 * Conn over either a TCP or a TLS stream behind the non-template ConnBase, so Impl keeps both
 * kinds in the same maps. Sends, closes and the switch to raw come from any thread, are posted to
 * the event loop and pass through one per-connection queue drained by a single write coroutine.
 * Records and handlers live in Impl under one mutex, and a condition variable wakes the bounded
 * waits whenever a record changes. Free helpers build unmasked server frames byte by byte, and
 * takeClientFrame parses the client's masked frames once a connection has gone raw.
 */
#include "support/workstationdouble.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/doubleutil.h"
#include "support/httpserving.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Looks the name up with findHeader in the header list recorded from the request.
std::optional<std::string> RecordedUpgrade::header(std::string_view name) const {
    return findHeader(headers, name);
}

// Builds a final, unmasked frame header: the mask bit of the second byte is never set.
std::string rawFrameHeader(std::uint8_t opcode, std::uint64_t length) {
    // FIN bit plus the opcode cut to four bits, so a larger opcode cannot reach the FIN or
    // reserved bits.
    std::string header(1, static_cast<char>(0x80 | (opcode & 0x0f)));
    // Lengths up to 125 fit in the second byte; up to 0xffff they follow 126 as two big-endian
    // bytes; larger ones follow 127 as eight. For example, 300 gives 0x7e 0x01 0x2c.
    if (length < 126) {
        header += static_cast<char>(length);
    } else if (length <= 0xffff) {
        header += static_cast<char>(126);
        header += static_cast<char>(length >> 8);
        header += static_cast<char>(length & 0xff);
    } else {
        header += static_cast<char>(127);
        // Eight bytes, most significant first.
        for (int shift = 56; shift >= 0; shift -= 8)
            header += static_cast<char>((length >> shift) & 0xff);
    }
    return header;
}

std::string rawServerFrame(std::uint8_t opcode, std::string_view payload) {
    // The payload goes after the header as it is, unmasked.
    return rawFrameHeader(opcode, payload.size()).append(payload);
}

std::string rawCloseFrame(std::uint16_t code) {
    // A close payload is the code as two big-endian bytes: 1000 gives 0x03 0xe8.
    const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    return rawServerFrame(0x8, std::string_view(payload, 2));
}

namespace {

// Holds the state that does not depend on the stream type; shared ownership lets posted work and
// coroutines keep the connection alive after the server drops its references.
class ConnBase : public DoubleConnection, public std::enable_shared_from_this<ConnBase> {
public:
    ConnBase(WorkstationDouble::Impl& impl, std::uint64_t id) : impl_(impl), id_(id) {}

    std::uint64_t id() const override { return id_; }
    const RecordedUpgrade& upgradeRequest() const override { return upgrade_; }
    bool isOpen() const override { return open_; }

    // Closes the TCP socket; runs on the loop thread only.
    virtual void closeSocket() = 0;

    // Filled by run before the connection enters the open map; after that it is only read,
    // including through upgradeRequest from other threads.
    RecordedUpgrade upgrade_;
    // Atomic because isOpen is called from any thread while the loop thread sets and clears it.
    std::atomic<bool> open_{false};
    // Set once by whichever read starts first (run or startReading) through exchange, so at most
    // one read loop runs per connection.
    std::atomic<bool> reading_{false};

protected:
    WorkstationDouble::Impl& impl_;
    std::uint64_t id_;
};

// Close and the switch to raw go through the same queue so they cannot overtake what was sent before.
enum class OutKind { Text, Binary, Raw, Close, GoRaw };

// One frame from a client, parsed from raw bytes (client frames are masked).
struct ClientFrame {
    // Only the low four bits of the first byte; FIN is not kept, so continuation frames come out
    // like any other frame.
    std::uint8_t opcode = 0;
    std::string payload;
};

// Takes the first complete frame off the front of `bytes`; nullopt while it is incomplete.
std::optional<ClientFrame> takeClientFrame(std::string& bytes) {
    // Reads bytes as unsigned so values above 0x7f are not sign-extended.
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(bytes[i]);
    };
    if (bytes.size() < 2)
        return std::nullopt;
    std::size_t offset = 2;
    // The 7-bit length; 126 announces two more length bytes and 127 announces eight.
    std::uint64_t length = byte(1) & 0x7f;
    const std::size_t extended = length == 126 ? 2 : length == 127 ? 8 : 0;
    // Waits for the extended length bytes before reading them.
    if (bytes.size() < offset + extended)
        return std::nullopt;
    if (extended != 0) {
        length = 0;
        for (std::size_t i = 0; i < extended; ++i)
            length = (length << 8) | byte(offset + i);
        offset += extended;
    }
    // When the mask bit is set, the four key bytes come right after the length.
    const bool masked = (byte(1) & 0x80) != 0;
    const std::size_t keyOffset = offset;
    offset += masked ? 4 : 0;
    // Subtracts instead of adding offset and length, so a huge declared 64-bit length cannot wrap
    // around and pass the check.
    if (bytes.size() < offset || bytes.size() - offset < length)
        return std::nullopt;
    ClientFrame frame{static_cast<std::uint8_t>(byte(0) & 0x0f), bytes.substr(offset, length)};
    if (masked) {
        // Each payload byte is XORed with key byte i % 4; byte 5 uses key byte 1.
        for (std::size_t i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ bytes[keyOffset + i % 4]);
    }
    // Consumes the frame so the next call starts at the next one; an incomplete frame leaves the
    // bytes untouched.
    bytes.erase(0, offset + length);
    return frame;
}

} // namespace

// Extends LoopbackTcpServer, which supplies ioc, port, running, startServing and stopServing.
// Everything here is guarded by mutex except live and nextId, which only the loop thread touches.
struct WorkstationDouble::Impl : LoopbackTcpServer {
    explicit Impl(WorkstationDoubleOptions o) : options(std::move(o)) {}

    WorkstationDoubleOptions options;
    std::unique_ptr<net::ssl::context> sslContext;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    UpgradeHandler upgradeHandler;
    HttpHandler httpHandler;
    OpenHandler openHandler;
    MessageHandler textHandler;
    MessageHandler binaryHandler;
    CloseHandler closeHandler;
    ConnectionFault fault = ConnectionFault::None;
    bool readingEnabled = true;
    std::vector<RecordedUpgrade> upgrades;
    std::vector<ReceivedMessage> messages;
    std::vector<std::string> pings;
    std::vector<std::uint16_t> closeCodes;
    std::size_t rawClientEnds = 0;
    std::size_t accepted = 0;
    // Connections past the WebSocket accept, keyed by id; the strong references keep them alive
    // until finish erases them or stop clears the map.
    std::map<std::uint64_t, std::shared_ptr<ConnBase>> open;

    // Every live connection object, so stop() can close its socket. Loop thread only.
    std::map<std::uint64_t, std::weak_ptr<ConnBase>> live;
    // Pre-incremented, so the first connection gets id 1.
    std::uint64_t nextId = 0;

    // Returns a copy so a handler runs after the lock is released; a handler that calls a setter
    // or getter then does not block on the non-recursive mutex.
    template <class T> T copyUnderLock(const T& member) const {
        std::lock_guard lock(mutex);
        return member;
    }

    // Every change the waits watch goes through here; the notify comes after unlocking so woken
    // waiters can take the mutex at once.
    void record(auto&& fn) {
        {
            std::lock_guard lock(mutex);
            fn();
        }
        changed.notify_all();
    }

    // The predicate is checked under the lock; at timeout the result is its last value.
    bool waitFor(std::chrono::milliseconds timeout, auto&& pred) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, pred);
    }

    net::awaitable<void> handleSocket(tcp::socket socket);
};

namespace {

// Next is the stream below the WebSocket layer: beast::tcp_stream or an ssl_stream over it. Every
// stream operation runs on the loop thread.
template <class Next> class Conn final : public ConnBase {
public:
    template <class... Args>
    Conn(WorkstationDouble::Impl& impl, std::uint64_t id, Args&&... args)
        : ConnBase(impl, id), ws(std::forward<Args>(args)...) {}

    void sendText(std::string text) override { enqueue(OutKind::Text, std::move(text)); }
    void sendBinary(std::string bytes) override { enqueue(OutKind::Binary, std::move(bytes)); }
    void sendRaw(std::string bytes) override { enqueue(OutKind::Raw, std::move(bytes)); }

    // The code travels through the queue as decimal text and writeLoop parses it back with stoi.
    void close(std::uint16_t code) override { enqueue(OutKind::Close, std::to_string(code)); }
    void goRaw(RawCloseAnswer answer) override {
        // The answer travels as its integer enum value.
        enqueue(OutKind::GoRaw, std::to_string(static_cast<int>(answer)));
    }

    // Posted straight to the loop instead of queued, so writes still waiting in the queue can be
    // cut off by the close.
    void drop() override {
        auto self = shared_from_this();
        net::post(impl_.ioc, [self] { self->closeSocket(); });
    }

    // Checked on the loop thread: nothing happens unless the connection is open and no read loop
    // has started; run's waiting loop sees reading_ set and returns, leaving this read loop in
    // charge.
    void startReading() override {
        auto self = std::static_pointer_cast<Conn>(shared_from_this());
        net::post(impl_.ioc, [self] {
            if (self->open_ && !self->reading_.exchange(true)) {
                net::co_spawn(self->impl_.ioc, self->readLoop(), net::detached);
            }
        });
    }

    // Errors are ignored, so closing an already closed socket does no harm; pending operations on
    // it complete with errors.
    void closeSocket() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    // A plain HTTP answer instead of an upgrade; the connection ends with it.
    net::awaitable<void> answerAndClose(unsigned version, const HttpAnswer& answer) {
        // On TLS the close_notify shutdown comes before the socket close; its result is ignored.
        co_await writeHttpAnswer(ws.next_layer(), version, answer);
        if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
            co_await ws.next_layer().async_shutdown(net::as_tuple(net::use_awaitable));
        }
        closeSocket();
    }

    net::awaitable<void> run() {
        auto self = std::static_pointer_cast<Conn>(shared_from_this());
        auto& socket = beast::get_lowest_layer(ws).socket();

        // Read once at the start, so changing the fault later only affects connections accepted
        // afterwards.
        const auto fault = impl_.copyUnderLock(impl_.fault);
        if (fault == ConnectionFault::DropOnAccept) {
            closeSocket();
            co_return;
        }
        if (fault == ConnectionFault::Garbage) {
            // The length is given because the literal contains an embedded NUL, at which a plain
            // C-string constructor would stop.
            static const std::string junk("\x00\xff\x13garbage from the double\r\n\r\n", 31);
            co_await net::async_write(socket, net::buffer(junk), net::as_tuple(net::use_awaitable));
        }
        if (fault == ConnectionFault::StallTlsHandshake || fault == ConnectionFault::Garbage) {
            co_await holdOpen(socket);
            co_return;
        }

        if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
            // A failed TLS handshake ends the connection without a record or a handler call.
            auto [ec] = co_await ws.next_layer().async_handshake(net::ssl::stream_base::server,
                                                                 net::as_tuple(net::use_awaitable));
            if (ec)
                co_return;
            // Taken before upgrade_ is recorded, so the recorded copy carries the server name.
            if (const char* name =
                    SSL_get_servername(ws.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name)) {
                upgrade_.tlsServerName = name;
            }
        }

        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        {
            auto [ec, n] = co_await http::async_read(ws.next_layer(), buffer, request,
                                                     net::as_tuple(net::use_awaitable));
            if (ec)
                co_return;
        }
        // A workstation answers its identity request on this port too.
        if (!websocket::is_upgrade(request)) {
            // Only when an HTTP handler is set; without one a non-upgrade request goes on to the
            // upgrade handler. The two extra answers are the fallbacks passed to askHandler.
            if (const HttpHandler onHttp = impl_.copyUnderLock(impl_.httpHandler)) {
                const HttpAnswer answer =
                    askHandler(onHttp, recordHttpRequest(request), HttpAnswer::withStatus(404, "Not Found"),
                               HttpAnswer::withStatus(500));
                if (answer.silent) {
                    co_await holdOpen(ws.next_layer());
                } else {
                    co_await answerAndClose(request.version(), answer);
                }
                co_return;
            }
        }
        // The request is recorded before the upgrade handler decides, so dropped, silent and
        // rejected upgrades appear in upgrades() too.
        upgrade_.connectionId = id_;
        upgrade_.method = std::string(request.method_string());
        upgrade_.target = std::string(request.target());
        upgrade_.headers = headerList(request);
        impl_.record([&] { impl_.upgrades.push_back(upgrade_); });

        const UpgradeAnswer answer = askHandler(impl_.copyUnderLock(impl_.upgradeHandler), upgrade_,
                                                UpgradeAnswer::accept(), UpgradeAnswer::reject(500));

        switch (answer.kind) {
        case UpgradeAnswer::Kind::Drop:
            closeSocket();
            co_return;
        case UpgradeAnswer::Kind::Silent:
            co_await holdOpen(ws.next_layer());
            co_return;
        // The rejection carries the answer's status and body, sent as text/plain.
        case UpgradeAnswer::Kind::Reject: {
            // Named: GCC 12 mishandles a temporary that outlives a co_await.
            const HttpAnswer rejection{answer.status, {}, answer.body, "text/plain"};
            co_await answerAndClose(request.version(), rejection);
            co_return;
        }
        case UpgradeAnswer::Kind::Accept:
            break;
        }

        // Reached only by a non-upgrade request with no HTTP handler set that the upgrade handler
        // accepted: answered 400 and closed.
        if (!websocket::is_upgrade(request)) {
            http::response<http::string_body> response{http::status::bad_request, request.version()};
            response.body() = "not a websocket upgrade";
            response.keep_alive(false);
            response.prepare_payload();
            co_await http::async_write(ws.next_layer(), response, net::as_tuple(net::use_awaitable));
            closeSocket();
            co_return;
        }

        // No idle timeout and no keep-alive pings, so the only frames the double sends are those
        // queued through the handle.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(30);
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        // Messages up to 2^30 bytes are accepted.
        ws.read_message_max(std::size_t{1} << 30);
        // Beast answers pings itself while a read is pending; this callback only records their
        // payloads.
        ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::ping) {
                impl_.record([&] { impl_.pings.emplace_back(payload); });
            }
        });
        {
            auto [ec] = co_await ws.async_accept(request, net::as_tuple(net::use_awaitable));
            if (ec)
                co_return;
        }
        // Set before the connection is published and the open handler runs, so both see isOpen()
        // true.
        open_ = true;
        impl_.record([&] { impl_.open[id_] = self; });
        if (auto onOpen = impl_.copyUnderLock(impl_.openHandler)) {
            invoke([&] { onOpen(self); });
        }
        // With reading on, run awaits the read loop itself; the exchange makes a later
        // startReading do nothing.
        if (impl_.copyUnderLock(impl_.readingEnabled) && !reading_.exchange(true)) {
            co_await readLoop();
        } else {
            // Keep the object alive while unread: the writer or a later startReading holds it too.
            while (open_ && !reading_ && !raw_) {
                // Polls every 20 ms until startReading, goRaw or a closed socket ends the wait.
                net::steady_timer pause(co_await net::this_coro::executor, std::chrono::milliseconds(20));
                co_await pause.async_wait(net::as_tuple(net::use_awaitable));
                // A drop or stop closed the socket: finish takes the connection out of the open
                // map and calls the close handler.
                if (!beast::get_lowest_layer(ws).socket().is_open()) {
                    finish();
                    co_return;
                }
            }
            // goRaw reached the queue while nothing was reading, so there is no WebSocket read to
            // cancel and run goes raw itself.
            if (raw_) {
                co_await rawLoop();
                finish();
            }
        }
    }

private:
    // A throwing handler is logged and ignored, so it cannot end the connection's coroutine.
    template <class F> void invoke(F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            std::cerr << "workstation double: handler threw: " << e.what() << std::endl;
        }
    }

    // The exchange makes this run once per connection, although goRaw and the end of the read loop
    // both call it.
    void finish() {
        if (!open_.exchange(false))
            return;
        auto self = shared_from_this();
        impl_.record([&] { impl_.open.erase(id_); });
        if (auto onClose = impl_.copyUnderLock(impl_.closeHandler)) {
            invoke([&] { onClose(self); });
        }
    }

    // Each message gets a fresh buffer.
    net::awaitable<void> readLoop() {
        auto self = std::static_pointer_cast<Conn>(shared_from_this());
        for (;;) {
            beast::flat_buffer buffer;
            auto [ec, n] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
            // An error after raw_ was set is the cancel from goRaw; the same coroutine carries on
            // with the raw reader.
            if (ec && raw_) {
                co_await rawLoop();
                break;
            }
            if (ec) {
                // closed means the client sent a close frame, and its code is recorded; other
                // errors, such as a reset or a socket closed by stop, record nothing.
                if (ec == websocket::error::closed) {
                    const auto code = static_cast<std::uint16_t>(ws.reason().code);
                    impl_.record([&] { impl_.closeCodes.push_back(code); });
                }
                break;
            }
            // The record keeps a copy of the message, so the payload can then be moved into the
            // handler.
            ReceivedMessage message{id_, ws.got_binary(), beast::buffers_to_string(buffer.data())};
            impl_.record([&] { impl_.messages.push_back(message); });
            // The handler is chosen by the message's frame type.
            auto handler = impl_.copyUnderLock(message.binary ? impl_.binaryHandler : impl_.textHandler);
            if (handler) {
                invoke([&] { handler(self, std::move(message.payload)); });
            }
        }
        // After goRaw this does nothing, since the switch already called finish.
        finish();
    }

    // The connection after goRaw: reads the client's bytes as frames and answers only its close frame,
    // as told; then holds the TCP connection until stop() closes it.
    net::awaitable<void> rawLoop() {
        // Reads through the next layer, so on TLS the client's bytes are still decrypted; pending
        // keeps partial frames between reads.
        auto& socket = beast::get_lowest_layer(ws).socket();
        std::string pending;
        std::array<char, 4096> chunk{};
        bool answered = false;
        while (socket.is_open()) {
            auto [ec, n] = co_await ws.next_layer().async_read_some(net::buffer(chunk),
                                                                    net::as_tuple(net::use_awaitable));
            // A read error while the socket is still open means the client ended the connection; a
            // socket this side closed, after answering or through stop, is not counted.
            if (ec) {
                if (socket.is_open())
                    impl_.record([&] { ++impl_.rawClientEnds; });
                break;
            }
            pending.append(chunk.data(), n);
            // Frames other than close are dropped, and only the first close frame is answered.
            while (auto frame = takeClientFrame(pending)) {
                if (frame->opcode != 0x8 || answered)
                    continue;
                answered = true;
                const auto& p = frame->payload;
                // The code is the first two payload bytes, big-endian (0x03 0xe8 gives 1000); a
                // payload shorter than two bytes records 1005.
                const std::uint16_t code =
                    p.size() >= 2 ? static_cast<std::uint16_t>((static_cast<std::uint8_t>(p[0]) << 8) |
                                                               static_cast<std::uint8_t>(p[1]))
                                  : 1005;
                impl_.record([&] { impl_.closeCodes.push_back(code); });
                beast::error_code ignored;
                // Linger on with zero time makes the close send a reset instead of a FIN.
                if (rawAnswer_ == RawCloseAnswer::Reset)
                    socket.set_option(net::socket_base::linger(true, 0), ignored);
                // With None the socket stays open and the loop reads on.
                if (rawAnswer_ != RawCloseAnswer::None)
                    socket.close(ignored);
            }
        }
        // After the client ends the connection, the socket stays open here, checked every 20 ms,
        // until stop closes it.
        while (socket.is_open()) {
            net::steady_timer pause(co_await net::this_coro::executor, std::chrono::milliseconds(20));
            co_await pause.async_wait(net::as_tuple(net::use_awaitable));
        }
    }

    // The queue is only touched on the loop thread; a writer is started only when none is running,
    // and the running one also drains what is added while it awaits.
    void enqueue(OutKind kind, std::string data) {
        auto self = std::static_pointer_cast<Conn>(shared_from_this());
        net::post(impl_.ioc, [self, kind, data = std::move(data)]() mutable {
            self->queue_.emplace_back(kind, std::move(data));
            if (!self->writing_) {
                self->writing_ = true;
                net::co_spawn(self->impl_.ioc, self->writeLoop(), net::detached);
            }
        });
    }

    net::awaitable<void> writeLoop() {
        auto self = std::static_pointer_cast<Conn>(shared_from_this());
        while (!queue_.empty()) {
            // The entry leaves the queue before any await, so enqueues arriving meanwhile land
            // behind it.
            auto [kind, data] = std::move(queue_.front());
            queue_.pop_front();
            beast::error_code ec;
            if (kind == OutKind::Close) {
                const auto code = static_cast<std::uint16_t>(std::stoi(data));
                std::tie(ec) =
                    co_await ws.async_close(websocket::close_reason(code), net::as_tuple(net::use_awaitable));
            } else if (kind == OutKind::GoRaw) {
                // The answer is kept for rawLoop, which reads it when the client's close frame
                // arrives.
                rawAnswer_ = static_cast<RawCloseAnswer>(std::stoi(data));
                raw_ = true;
                // No longer a WebSocket connection: it leaves openConnections().
                finish();
                // Ends the WebSocket layer's pending read (nothing is being written now); the read loop
                // goes on raw.
                beast::get_lowest_layer(ws).socket().cancel(ec);
                // A failed cancel does not count as a write error.
                ec = {};
            } else if (kind == OutKind::Raw) {
                // Written straight to the stream below the WebSocket layer, without framing; on
                // TLS it is still encrypted.
                std::tie(ec, std::ignore) = co_await net::async_write(ws.next_layer(), net::buffer(data),
                                                                      net::as_tuple(net::use_awaitable));
            } else {
                // The frame type is set per message, since the stream keeps the last setting.
                ws.binary(kind == OutKind::Binary);
                std::tie(ec, std::ignore) =
                    co_await ws.async_write(net::buffer(data), net::as_tuple(net::use_awaitable));
            }
            // After any write error everything still queued is discarded.
            if (ec) {
                queue_.clear();
                break;
            }
        }
        // Cleared so the next enqueue starts a new writer.
        writing_ = false;
    }

public:
    websocket::stream<Next> ws;

private:
    std::deque<std::pair<OutKind, std::string>> queue_;
    bool writing_ = false;
    // Loop thread only: set by goRaw once the queue reaches it.
    bool raw_ = false;
    RawCloseAnswer rawAnswer_ = RawCloseAnswer::None;
};

} // namespace

// Gives the socket the next id and keeps a weak reference in live while run is active, so stop can
// close its socket without keeping the connection alive; exceptions are logged and the entry is
// erased either way.
net::awaitable<void> WorkstationDouble::Impl::handleSocket(tcp::socket socket) {
    const auto id = ++nextId;
    std::shared_ptr<ConnBase> base;
    try {
        if (sslContext) {
            auto conn = std::make_shared<Conn<beast::ssl_stream<beast::tcp_stream>>>(
                *this, id, std::move(socket), *sslContext);
            base = conn;
            live[id] = base;
            co_await conn->run();
        } else {
            auto conn = std::make_shared<Conn<beast::tcp_stream>>(*this, id, std::move(socket));
            base = conn;
            live[id] = base;
            co_await conn->run();
        }
    } catch (const std::exception& e) {
        std::cerr << "workstation double: connection " << id << " failed: " << e.what() << std::endl;
    }
    live.erase(id);
}

WorkstationDouble::WorkstationDouble(WorkstationDoubleOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stops the server so the loop thread never outlives Impl.
WorkstationDouble::~WorkstationDouble() {
    stop();
}

// Does nothing when already running.
void WorkstationDouble::start() {
    if (impl_->running)
        return;
    if (impl_->options.tls) {
        impl_->sslContext = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
        // Only TLS 1.2 and newer are offered.
        impl_->sslContext->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                                       net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                                       net::ssl::context::no_tlsv1_1);
        // These throwing overloads raise an exception on a bad PEM chain or key, before serving
        // starts.
        impl_->sslContext->use_certificate_chain(net::buffer(impl_->options.certificateChainPem));
        impl_->sslContext->use_private_key(net::buffer(impl_->options.privateKeyPem), net::ssl::context::pem);
    }
    Impl* impl = impl_.get();
    // Each accepted socket gets its own handleSocket coroutine; the second callback counts
    // accepted connections.
    impl->startServing([impl](tcp::socket socket) { return impl->handleSocket(std::move(socket)); },
                       [impl] { impl->record([&] { ++impl->accepted; }); });
}

void WorkstationDouble::stop() {
    // The callback given to stopServing closes the socket of every connection still alive in live.
    const bool wasRunning = impl_->stopServing([impl = impl_.get()] {
        for (auto& [id, weak] : impl->live) {
            if (auto conn = weak.lock())
                conn->closeSocket();
        }
    });
    if (!wasRunning)
        return;
    // Clearing open drops the strong references the server held; handles tests still hold stay
    // valid objects.
    impl_->live.clear();
    // Locked because getters on other threads read open.
    std::lock_guard lock(impl_->mutex);
    impl_->open.clear();
}

std::uint16_t WorkstationDouble::port() const {
    return impl_->port;
}
bool WorkstationDouble::tls() const {
    return impl_->options.tls;
}

void WorkstationDouble::setUpgradeHandler(UpgradeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->upgradeHandler = std::move(handler);
}

void WorkstationDouble::setHttpHandler(HttpHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->httpHandler = std::move(handler);
}

void WorkstationDouble::setUpgradeAnswer(UpgradeAnswer answer) {
    // Every upgrade gets a copy of the same answer.
    setUpgradeHandler([answer](const RecordedUpgrade&) { return answer; });
}

void WorkstationDouble::setOpenHandler(OpenHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->openHandler = std::move(handler);
}

void WorkstationDouble::setTextHandler(MessageHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->textHandler = std::move(handler);
}

void WorkstationDouble::setBinaryHandler(MessageHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->binaryHandler = std::move(handler);
}

void WorkstationDouble::setCloseHandler(CloseHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->closeHandler = std::move(handler);
}

void WorkstationDouble::setConnectionFault(ConnectionFault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->fault = fault;
}

void WorkstationDouble::setReadingEnabled(bool enabled) {
    std::lock_guard lock(impl_->mutex);
    impl_->readingEnabled = enabled;
}

std::vector<RecordedUpgrade> WorkstationDouble::upgrades() const {
    return impl_->copyUnderLock(impl_->upgrades);
}
std::vector<ReceivedMessage> WorkstationDouble::messages() const {
    return impl_->copyUnderLock(impl_->messages);
}
std::vector<std::string> WorkstationDouble::pings() const {
    return impl_->copyUnderLock(impl_->pings);
}
std::vector<std::uint16_t> WorkstationDouble::closeCodes() const {
    return impl_->copyUnderLock(impl_->closeCodes);
}
std::size_t WorkstationDouble::rawClientEnds() const {
    return impl_->copyUnderLock(impl_->rawClientEnds);
}
std::size_t WorkstationDouble::acceptedTcpConnections() const {
    return impl_->copyUnderLock(impl_->accepted);
}

// A snapshot: connections opened or closed afterwards do not change the returned list.
std::vector<DoubleConnectionPtr> WorkstationDouble::openConnections() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<DoubleConnectionPtr> result;
    for (const auto& [id, conn] : impl_->open)
        result.push_back(conn);
    return result;
}

// Clears only the records; handlers, the fault, the reading flag and open connections stay as they
// are.
void WorkstationDouble::clearRecords() {
    std::lock_guard lock(impl_->mutex);
    impl_->upgrades.clear();
    impl_->messages.clear();
    impl_->pings.clear();
    impl_->closeCodes.clear();
    impl_->rawClientEnds = 0;
    impl_->accepted = 0;
}

bool WorkstationDouble::waitForUpgrades(std::size_t count, std::chrono::milliseconds timeout) const {
    // Compares with >=, so a count of 0 returns true at once; counts start again after
    // clearRecords.
    return impl_->waitFor(timeout, [&] { return impl_->upgrades.size() >= count; });
}
bool WorkstationDouble::waitForMessages(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->waitFor(timeout, [&] { return impl_->messages.size() >= count; });
}
bool WorkstationDouble::waitForPings(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->waitFor(timeout, [&] { return impl_->pings.size() >= count; });
}
bool WorkstationDouble::waitForCloseCodes(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->waitFor(timeout, [&] { return impl_->closeCodes.size() >= count; });
}
bool WorkstationDouble::waitForRawClientEnds(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->waitFor(timeout, [&] { return impl_->rawClientEnds >= count; });
}
bool WorkstationDouble::waitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const {
    // Counts connections open right now, not all that have ever opened.
    return impl_->waitFor(timeout, [&] { return impl_->open.size() >= count; });
}

void WorkstationDouble::closeAll(std::uint16_t code) {
    // Queues a close on each connection of a snapshot; connections opened afterwards are not
    // touched.
    for (auto& conn : openConnections())
        conn->close(code);
}

void WorkstationDouble::dropAll() {
    // Closes the TCP socket of each connection of a snapshot, without a close frame.
    for (auto& conn : openConnections())
        conn->drop();
}
