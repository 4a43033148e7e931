#include "varnel_link_json/link_ll_session.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

#include "varnel_link_json/libraryversion.h"
#include "varnel_link_json/link_ll_session_impl.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

std::mutex tuningMutex;
LinkLlSessionTuning tuning;

constexpr auto awaitTuple = net::as_tuple(net::use_awaitable);

// The dynamic buffer a message is read into: the string handed on as it is, so there is no copy and no
// buffer kept at the size of the largest message ever received. Unlike Asio's string buffer it does not
// zero the room it prepares, which the read overwrites anyway.
class MessageBuffer {
public:
    using const_buffers_type = net::const_buffer;
    using mutable_buffers_type = net::mutable_buffer;

    MessageBuffer(std::string& text, std::size_t maxSize) : text_(text), max_(maxSize) { text_.clear(); }

    std::size_t size() const { return size_; }
    std::size_t max_size() const { return max_; }
    std::size_t capacity() const { return std::min(text_.capacity(), max_); }
    const_buffers_type data() const { return {text_.data(), size_}; }

    mutable_buffers_type prepare(std::size_t n) {
        if (n > max_ - size_) {
            throw std::length_error("message larger than allowed");
        }
        const std::size_t needed = size_ + n;
        if (text_.capacity() < needed) {
            // Geometric growth keeps a large message linear in its size.
            text_.reserve(std::max(needed, 2 * text_.capacity()));
        }
        if (text_.size() < needed) {
            text_.resize_and_overwrite(needed, [](char*, std::size_t count) { return count; });
        }
        return {text_.data() + size_, n};
    }

    void commit(std::size_t n) { size_ += std::min(n, text_.size() - size_); }

    void consume(std::size_t n) {
        n = std::min(n, size_);
        text_.erase(0, n);
        size_ -= n;
    }

    // The message itself: what was prepared but not filled is cut off.
    void finish() { text_.resize(size_); }

private:
    std::string& text_;
    std::size_t max_;
    std::size_t size_ = 0;
};

bool isIpLiteral(const std::string& name) {
    boost::system::error_code ec;
    (void)net::ip::make_address(name, ec);
    return !ec;
}

// The host part of the Host header; an IPv6 literal goes into brackets.
std::string hostHeaderHost(const std::string& host) {
    boost::system::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (!ec && address.is_v6())
        return "[" + host + "]";
    return host;
}

void printLine(std::ostream& stream, const std::string& line) {
    stream << line << std::endl;
}

} // namespace

void setLinkLlSessionTuning(const LinkLlSessionTuning& value) {
    std::lock_guard lock(tuningMutex);
    tuning = value;
}

LinkLlSessionTuning getLinkLlSessionTuning() {
    std::lock_guard lock(tuningMutex);
    return tuning;
}

std::unique_ptr<LinkLlSessionAbstractFactory>
makeLinkLlSessionFactory(std::string_view host, std::string_view port, std::uint32_t flags,
                         std::string_view user, std::string_view password) {
    if ((flags & VarnelLinkConnectionFlags::USE_SSL) != 0) {
        return std::make_unique<LinkLlSessionFactory<TlsLinkLlSession>>(host, port, flags, user, password);
    }
    return std::make_unique<LinkLlSessionFactory<PlainLinkLlSession>>(host, port, flags, user, password);
}

template <class WS>
std::string LinkLlSession<WS>::makeWwwAuthHeader(std::string_view user, std::string_view password) {
    if (user.empty() && password.empty())
        return {};
    std::string credentials;
    credentials.reserve(user.size() + 1 + password.size());
    credentials.append(user).append(":").append(password);
    std::string encoded(beast::detail::base64::encoded_size(credentials.size()), '\0');
    encoded.resize(beast::detail::base64::encode(encoded.data(), credentials.data(), credentials.size()));
    return "Basic " + encoded;
}

template <class WS>
LinkLlSession<WS>::LinkLlSession(std::string_view host_, std::string_view port_, std::uint32_t flags_,
                                 std::string_view user, std::string_view password) {
    wwwAuthHeader = makeWwwAuthHeader(user, password);
    flags = flags_;
    host = host_;
    port = port_;
    if constexpr (IS_TLS)
        ssl = std::make_unique<LinkLlSslImpl>(flags);
}

template <class WS> LinkLlSession<WS>::~LinkLlSession() {
    // The owner disconnects first; a forgotten disconnect must not leave a running thread behind.
    const bool onOwnThread = transportThreadId_.load() == std::this_thread::get_id();
    if (thread && !onOwnThread)
        disconnect();
    websocket.reset();
    sendChannel.reset();
    closeTimer.reset();
    heartbeatTimer.reset();
    ioContext.reset();
    if (thread && thread->joinable())
        thread->detach();
    thread.reset();
}

template <class WS> std::future<VarnelLinkServiceStatusEnum> LinkLlSession<WS>::asyncConnect() {
    std::promise<VarnelLinkServiceStatusEnum> promise;
    auto future = promise.get_future();
    std::lock_guard lifecycle(lifecycleMutex_);
    if (thread) {
        promise.set_value(VarnelLinkServiceStatusEnum::SERVICE_ALREADY_RUNNING);
        return future;
    }
    tuning_ = getLinkLlSessionTuning();
    ioContext = std::make_unique<net::io_context>(1);
    heartbeatTimer = std::make_unique<net::steady_timer>(*ioContext);
    closeTimer = std::make_unique<net::steady_timer>(*ioContext);
    {
        std::lock_guard lock(channelMutex_);
        sendChannel = std::make_unique<SendChannel>(ioContext->get_executor(), SEND_QUEUE_CAPACITY);
        closing_ = false;
    }
    // Written before the thread starts and read by it only after.
    state_ = State::Connecting;
    thread = std::make_unique<std::thread>([this, promise = std::move(promise)]() mutable {
        transportThreadId_.store(std::this_thread::get_id());
        net::co_spawn(*ioContext, openConnection(std::move(promise)), net::detached);
        for (;;) {
            try {
                ioContext->run();
                break;
            } catch (const std::exception& e) {
                printLine(std::cerr, std::string("transport: unexpected exception: ") + e.what());
            }
        }
    });
    return future;
}

template <class WS> VarnelLinkServiceStatusEnum LinkLlSession<WS>::connect() {
    return asyncConnect().get();
}

template <class WS> void LinkLlSession<WS>::closeSendChannel(bool drain) {
    std::lock_guard lock(channelMutex_);
    if (!sendChannel)
        return;
    closing_ = true;
    // The channel drops its buffer when closed, so an orderly end queues an end marker behind the
    // buffered messages instead. A full queue leaves no room for it: then the buffer is dropped.
    if (drain && sendChannel->try_send(net::experimental::error::channel_closed, std::string()))
        return;
    sendChannel->close();
}

template <class WS> void LinkLlSession<WS>::disconnect() {
    // Checked before the lock: a callback on the transport thread must not wait for a disconnect that
    // is joining it.
    if (transportThreadId_.load() == std::this_thread::get_id()) {
        printLine(std::cerr, "transport: disconnect called on the transport thread; ignored");
        return;
    }
    std::lock_guard lifecycle(lifecycleMutex_);
    if (!thread)
        return;
    closeSendChannel(true);
    // What the end looks like depends on the state, which only the transport thread knows.
    net::post(*ioContext, [this] { onDisconnectRequested(); });
    thread->join();
    // The loop ended by an exception with the connection up: the end was never reported.
    if (connectionStatus.load() == VarnelLinkConnectionStatusEnum::CONNECTED) {
        updateConnectionStatus(VarnelLinkConnectionStatusEnum::DISCONNECTED);
    }
    thread.reset();
    transportThreadId_.store(std::thread::id());
    {
        std::lock_guard lock(channelMutex_);
        sendChannel.reset();
    }
    closeTimer.reset();
    heartbeatTimer.reset();
    websocket.reset();
    ioContext.reset();
}

template <class WS> void LinkLlSession<WS>::onDisconnectRequested() {
    heartbeatTimer->cancel();
    switch (state_) {
    case State::Connecting:
    case State::Ended:
        // An attempt in progress is abandoned where it stands (its future reports a broken promise); a
        // failed one may still be closing its stream.
        ioContext->stop();
        break;
    case State::Open:
        // The send loop writes what is queued, then closes; a peer that reads nothing cannot hold that
        // up for longer than a handshake may take.
        armCloseTimer(tuning_.websocketHandshakeTimeout);
        break;
    case State::Closing:
        // Already bounded by the grace period.
        break;
    }
}

template <class WS> void LinkLlSession<WS>::beginClosing() {
    if (state_ != State::Open)
        return;
    state_ = State::Closing;
    closeSendChannel(false);
    heartbeatTimer->cancel();
    armCloseTimer(tuning_.closeGracePeriod);
    // Posted: this may run inside a WebSocket operation, where the owner's callback has no place.
    net::post(*ioContext, [this] { reportDisconnected(); });
}

template <class WS> void LinkLlSession<WS>::reportDisconnected() {
    if (connectionStatus.load() == VarnelLinkConnectionStatusEnum::CONNECTED)
        updateConnectionStatus(VarnelLinkConnectionStatusEnum::DISCONNECTED);
}

template <class WS> void LinkLlSession<WS>::closeTcp() {
    if (websocket) {
        beast::error_code ignored;
        beast::get_lowest_layer(*websocket).socket().close(ignored);
    }
}

template <class WS> void LinkLlSession<WS>::armCloseTimer(std::chrono::milliseconds limit) {
    closeTimer->expires_after(limit);
    closeTimer->async_wait([this](const boost::system::error_code& ec) {
        if (!ec)
            closeTcp();
    });
}

template <class WS> bool LinkLlSession<WS>::send(std::string_view text) {
    std::lock_guard lock(channelMutex_);
    if (!sendChannel || closing_)
        return false;
    return sendChannel->try_send(boost::system::error_code{}, std::string(text));
}

template <class WS> void LinkLlSession<WS>::setReceiveHandler(const ReceiveHandler& callback) {
    receiveHandler = callback;
}

template <class WS> void LinkLlSession<WS>::setReceiveBinaryHandler(const ReceiveBinaryHandler& callback) {
    receiveBinaryHandler = callback;
}

template <class WS> VarnelLinkConnectionStatusEnum LinkLlSession<WS>::getConnectionStatus() const {
    return connectionStatus.load();
}

template <class WS>
void LinkLlSession<WS>::setConnectionStatusCallback(const ConnectionStatusCallback& callback) {
    connectionStatusCallback = callback;
}

template <class WS> AbstractLinkLlSslImpl* LinkLlSession<WS>::getSsl() {
    return ssl.get();
}

template <class WS> void LinkLlSession<WS>::updateConnectionStatus(VarnelLinkConnectionStatusEnum status) {
    connectionStatus.store(status);
    if (!connectionStatusCallback)
        return;
    try {
        connectionStatusCallback(status);
    } catch (const std::exception& e) {
        printLine(std::cerr, std::string("transport: connection status callback failed: ") + e.what());
    }
}

template <class WS> std::unique_ptr<WS> LinkLlSession<WS>::createWebsocket() {
    auto stream = createStream();
    beast::get_lowest_layer(*stream).onTeardown = [this] {
        beginClosing();
    };
    return stream;
}

template <class WS> std::unique_ptr<WS> LinkLlSession<WS>::createStream() {
    if constexpr (IS_TLS) {
        auto stream = std::make_unique<WS>(*ioContext, ssl->context());
        if ((flags & VarnelLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION) != 0) {
            stream->next_layer().set_verify_mode(net::ssl::verify_none);
        } else {
            stream->next_layer().set_verify_mode(net::ssl::verify_peer);
            stream->next_layer().set_verify_callback([this](bool preverified, net::ssl::verify_context& ctx) {
                return ssl->verifyCallback(preverified, ctx, host);
            });
        }
        return stream;
    } else {
        return std::make_unique<WS>(*ioContext);
    }
}

template <class WS> bool LinkLlSession<WS>::setupTlsStuff() {
    if constexpr (IS_TLS) {
        ssl->beginPeerVerification();
        const std::string name = ssl->resolveVerificationHostname(host);
        if (isIpLiteral(name))
            return true;
        return SSL_set_tlsext_host_name(websocket->next_layer().native_handle(), name.c_str()) != 0;
    } else {
        return true;
    }
}

template <class WS> net::awaitable<boost::system::error_code> LinkLlSession<WS>::asyncTlsHandshake() {
    if constexpr (IS_TLS) {
        auto [ec] =
            co_await websocket->next_layer().async_handshake(net::ssl::stream_base::client, awaitTuple);
        // The verifier must have accepted the server certificate, whatever the library concluded.
        if (!ec && (flags & VarnelLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION) == 0 &&
            !ssl->peerAccepted()) {
            ec = boost::system::errc::make_error_code(boost::system::errc::permission_denied);
        }
        co_return ec;
    } else {
        co_return boost::system::error_code{};
    }
}

template <class WS>
net::awaitable<std::optional<tcp::resolver::results_type>> LinkLlSession<WS>::resolveHost() {
    // A running name lookup cannot be cancelled, so the attempt stops waiting for it at the deadline
    // and lets the lookup finish on its own.
    struct State {
        explicit State(const net::any_io_executor& executor) : deadline(executor) {}
        net::steady_timer deadline;
        boost::system::error_code error;
        tcp::resolver::results_type results;
        bool done = false;
    };
    auto executor = co_await net::this_coro::executor;
    auto state = std::make_shared<State>(executor);
    auto resolver = std::make_shared<tcp::resolver>(executor);
    state->deadline.expires_after(connectionTimeout);
    resolver->async_resolve(
        host, port, tcp::resolver::flags(),
        [state, resolver](boost::system::error_code ec, tcp::resolver::results_type results) {
            state->error = ec;
            state->results = std::move(results);
            state->done = true;
            state->deadline.cancel();
        });
    co_await state->deadline.async_wait(awaitTuple);
    if (!state->done) {
        resolver->cancel();
        co_return std::nullopt;
    }
    if (state->error)
        co_return std::nullopt;
    co_return state->results;
}

template <class WS>
net::awaitable<void> LinkLlSession<WS>::openConnection(std::promise<VarnelLinkServiceStatusEnum> promise) {
    using Status = VarnelLinkServiceStatusEnum;
    auto executor = co_await net::this_coro::executor;

    const auto endpoints = co_await resolveHost();
    if (!endpoints) {
        promise.set_value(Status::SERVICE_DNS_ERROR);
        co_return;
    }

    websocket = createWebsocket();
    auto& tcpStream = beast::get_lowest_layer(*websocket);
    tcpStream.expires_after(connectionTimeout);
    auto [connectError, endpoint] = co_await tcpStream.async_connect(*endpoints, awaitTuple);
    tcpStream.expires_never();
    if (connectError) {
        tcpStream.close();
        promise.set_value(Status::SERVICE_CONNECT_FAILED);
        co_return;
    }

    if (!setupTlsStuff()) {
        promise.set_value(Status::SERVICE_TLS_SETUP_FAILED);
        co_return;
    }

    const std::string hostHeader = hostHeaderHost(host) + ":" + std::to_string(endpoint.port());
    websocket->set_option(websocket::stream_base::decorator([this](websocket::request_type& request) {
        request.set(http::field::user_agent, "varnel_link_lib");
        if ((flags & VarnelLinkConnectionFlags::IGNORE_PROTOCOL_MISMATCH) == 0) {
            request.set("V-Supported-Protocol-Version", LibraryVersion::getProtocolVersionString());
        }
        if (!wwwAuthHeader.empty())
            request.set(http::field::authorization, wwwAuthHeader);
    }));

    // A peer that accepts TCP but never finishes TLS must not hold the attempt forever.
    tcpStream.expires_after(connectionTimeout);
    const auto tlsError = co_await asyncTlsHandshake();
    tcpStream.expires_never();
    if (tlsError) {
        promise.set_value(Status::SERVICE_TLS_HANDSHAKE_FAILED);
        printLine(std::cerr, "SSL/TLS handshake failed: " + tlsError.what());
        co_return;
    }

    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = tuning_.websocketHandshakeTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    websocket->set_option(timeouts);

    websocket::response_type response;
    auto [upgradeError] = co_await websocket->async_handshake(response, hostHeader, target, awaitTuple);
    if (upgradeError) {
        switch (response.result_int()) {
        case 401:
            promise.set_value(Status::SERVICE_UNAUTHORIZED);
            break;
        case 409:
            promise.set_value(Status::SERVICE_PROTOCOL_VERSION_MISMATCH);
            break;
        default:
            promise.set_value(Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED);
            break;
        }
        co_await websocket->async_close(websocket::close_code::protocol_error, awaitTuple);
        co_return;
    }

    websocket->read_message_max(tuning_.maxIncomingMessageBytes);
    // Called inside the read, before the reply to the peer's close frame is even written.
    websocket->control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::close)
            beginClosing();
    });
    state_ = State::Open;
    net::co_spawn(executor, websocketService(), net::detached);
    // Stored before the result is delivered, so a caller woken by it (and its disconnect) sees the
    // connection as up; the callback still runs after the result.
    connectionStatus.store(VarnelLinkConnectionStatusEnum::CONNECTED);
    promise.set_value(Status::SERVICE_RUNNING);
    updateConnectionStatus(VarnelLinkConnectionStatusEnum::CONNECTED);
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::websocketService() {
    using namespace net::experimental::awaitable_operators;
    try {
        co_await ((receiveService() && sendService()) && heartBeatService());
    } catch (const std::exception& e) {
        printLine(std::cerr, std::string("transport: connection ended by an exception: ") + e.what());
    }
    state_ = State::Ended;
    closeTimer->cancel();
    // Destroyed here: the stream's own closing timer would keep the loop, and a disconnect joining it,
    // waiting for up to a handshake limit.
    websocket.reset();
    reportDisconnected();
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::receiveService() {
    for (;;) {
        std::string message;
        MessageBuffer buffer(message, tuning_.maxIncomingMessageBytes);
        auto [ec, size] = co_await websocket->async_read(buffer, awaitTuple);
        if (ec) {
            beginClosing();
            // Nothing more can be read, so no close frame can come either: a closed TCP connection
            // ends the closing handshake at once.
            closeTcp();
            co_return;
        }
        buffer.finish();
        idleCount = 0;
        // Once the end has begun (and been reported) nothing more reaches the owner.
        if (state_ != State::Open)
            continue;
        auto& handler = websocket->got_binary() ? receiveBinaryHandler : receiveHandler;
        if (!handler)
            continue;
        // A failing handler costs its message, not the connection.
        try {
            handler(std::move(message));
        } catch (const std::exception& e) {
            printLine(std::cerr,
                      std::string("transport: message handler failed, message dropped: ") + e.what());
        } catch (...) {
            printLine(std::cerr, "transport: message handler failed, message dropped");
        }
    }
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::sendService() {
    while (websocket->is_open()) {
        auto [ec, text] = co_await sendChannel->async_receive(awaitTuple);
        if (ec) {
            // The channel closed while still open is the owner's disconnect: close in order. Closed
            // by the end of the connection, the WebSocket layer is closing already.
            if (state_ == State::Open) {
                beginClosing();
                co_await websocket->async_close(websocket::close_code::normal, awaitTuple);
            }
            co_return;
        }
        idleCount = 0;
        websocket->text(true);
        auto [writeError, written] = co_await websocket->async_write(net::buffer(text), awaitTuple);
        if (writeError) {
            beginClosing();
            co_return;
        }
    }
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::heartBeatService() {
    const websocket::ping_data payload("vping");
    idleCount = 0;
    while (websocket->is_open() && state_ == State::Open) {
        heartbeatTimer->expires_after(tuning_.heartbeatTick);
        auto [ec] = co_await heartbeatTimer->async_wait(awaitTuple);
        if (ec)
            co_return;
        if (++idleCount <= tuning_.idleTicksBeforePing)
            continue;
        idleCount = 0;
        auto [pingError] = co_await websocket->async_ping(payload, awaitTuple);
        if (pingError) {
            beginClosing();
            co_return;
        }
    }
}

template class LinkLlSession<PlainWebsocketStream>;
template class LinkLlSession<TlsWebsocketStream>;
