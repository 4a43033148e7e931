#include "varnel_link_json/link_ll_session.h"

#include <algorithm>
#include <cstring>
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
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/detail/prng.hpp>
#include <boost/beast/websocket/detail/utf8_checker.hpp>
#include <openssl/ssl.h>

#include "varnel_link_json/libraryversion.h"
#include "varnel_link_json/link_ll_session_impl.h"
#include "varnel_link_json/websocketframing.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

std::mutex tuningMutex;
LinkLlSessionTuning tuning;

constexpr auto awaitTuple = net::as_tuple(net::use_awaitable);

// Room the receive loop reads into; a frame larger than this is read straight into its message.
constexpr std::size_t READ_CHUNK = 64 * 1024;

std::uint32_t nextMaskKey() {
    return websocket::detail::make_prng(true)();
}

// Lets a socket read take as much as it can: the default caps every read of a large payload at 64 kB.
std::size_t largeReads(const boost::system::error_code& ec, std::size_t) {
    return ec ? 0 : std::size_t{4} << 20;
}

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
    stream.reset();
    sendChannel.reset();
    writerIdle_.reset();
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
    // Never expires: cancelling it wakes whoever waits for the writer, and leaves it armed.
    writerIdle_ = std::make_unique<net::steady_timer>(*ioContext, net::steady_timer::time_point::max());
    readBuffer_.clear();
    readBegin_ = readEnd_ = 0;
    controlOut_.clear();
    messagesOut_.clear();
    writing_ = closeQueued_ = false;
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
    writerIdle_.reset();
    stream.reset();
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
    if (stream) {
        beast::error_code ignored;
        beast::get_lowest_layer(*stream).socket().close(ignored);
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

template <class WS> void LinkLlSession<WS>::expectBinaryMessage(std::size_t size) {
    expectedBinarySize_.store(size);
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

template <class WS> std::unique_ptr<WS> LinkLlSession<WS>::createStream() {
    if constexpr (IS_TLS) {
        auto created = std::make_unique<WS>(*ioContext, ssl->context());
        if ((flags & VarnelLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION) != 0) {
            created->set_verify_mode(net::ssl::verify_none);
        } else {
            created->set_verify_mode(net::ssl::verify_peer);
            created->set_verify_callback([this](bool preverified, net::ssl::verify_context& ctx) {
                return ssl->verifyCallback(preverified, ctx, host);
            });
        }
        return created;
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
        return SSL_set_tlsext_host_name(stream->native_handle(), name.c_str()) != 0;
    } else {
        return true;
    }
}

template <class WS> net::awaitable<boost::system::error_code> LinkLlSession<WS>::asyncTlsHandshake() {
    if constexpr (IS_TLS) {
        auto [ec] = co_await stream->async_handshake(net::ssl::stream_base::client, awaitTuple);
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

    stream = createStream();
    auto& tcpStream = beast::get_lowest_layer(*stream);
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

    // A peer that accepts TCP but never finishes TLS must not hold the attempt forever.
    tcpStream.expires_after(connectionTimeout);
    const auto tlsError = co_await asyncTlsHandshake();
    tcpStream.expires_never();
    if (tlsError) {
        promise.set_value(Status::SERVICE_TLS_HANDSHAKE_FAILED);
        printLine(std::cerr, "SSL/TLS handshake failed: " + tlsError.what());
        co_return;
    }

    const Status upgraded = co_await upgrade(hostHeaderHost(host) + ":" + std::to_string(endpoint.port()));
    if (upgraded != Status::SERVICE_RUNNING) {
        promise.set_value(upgraded);
        closeTcp();
        co_return;
    }

    state_ = State::Open;
    net::co_spawn(executor, websocketService(), net::detached);
    // Stored before the result is delivered, so a caller woken by it (and its disconnect) sees the
    // connection as up; the callback still runs after the result.
    connectionStatus.store(VarnelLinkConnectionStatusEnum::CONNECTED);
    promise.set_value(Status::SERVICE_RUNNING);
    updateConnectionStatus(VarnelLinkConnectionStatusEnum::CONNECTED);
}

template <class WS>
net::awaitable<VarnelLinkServiceStatusEnum> LinkLlSession<WS>::upgrade(const std::string& hostHeader) {
    using Status = VarnelLinkServiceStatusEnum;
    websocket::detail::sec_ws_key_type key;
    websocket::detail::make_sec_ws_key(key);
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, hostHeader);
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::sec_websocket_key, beast::string_view(key.data(), key.size()));
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::user_agent, "varnel_link_lib");
    if ((flags & VarnelLinkConnectionFlags::IGNORE_PROTOCOL_MISMATCH) == 0) {
        request.set("V-Supported-Protocol-Version", LibraryVersion::getProtocolVersionString());
    }
    if (!wwwAuthHeader.empty())
        request.set(http::field::authorization, wwwAuthHeader);

    auto& tcpStream = beast::get_lowest_layer(*stream);
    tcpStream.expires_after(tuning_.websocketHandshakeTimeout);
    auto [writeError, written] = co_await http::async_write(*stream, request, awaitTuple);
    if (writeError) {
        tcpStream.expires_never();
        co_return Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED;
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024);
    auto [readError, read] = co_await http::async_read(*stream, buffer, parser, awaitTuple);
    tcpStream.expires_never();
    if (!parser.is_header_done())
        co_return Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED;
    const auto& response = parser.get();
    switch (response.result_int()) {
    case 101:
        break;
    case 401:
        co_return Status::SERVICE_UNAUTHORIZED;
    case 409:
        co_return Status::SERVICE_PROTOCOL_VERSION_MISMATCH;
    default:
        co_return Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED;
    }
    websocket::detail::sec_ws_accept_type accept;
    websocket::detail::make_sec_ws_accept(accept, beast::string_view(key.data(), key.size()));
    if (readError || response.version() != 11 ||
        !beast::iequals(response[http::field::upgrade], "websocket") ||
        !http::token_list(response[http::field::connection]).exists("upgrade") ||
        response[http::field::sec_websocket_accept] != beast::string_view(accept.data(), accept.size())) {
        co_return Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED;
    }
    // The server may send frames right behind its answer.
    const auto rest = buffer.data();
    readBuffer_.assign(static_cast<const char*>(rest.data()), rest.size());
    readBegin_ = 0;
    readEnd_ = readBuffer_.size();
    co_return Status::SERVICE_RUNNING;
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
    closeTcp();
    // The writer still holds the stream until its write has failed on the closed socket.
    while (writing_) {
        co_await writerIdle_->async_wait(awaitTuple);
    }
    stream.reset();
    reportDisconnected();
}

template <class WS> void LinkLlSession<WS>::failConnection(std::uint16_t code) {
    beginClosing();
    queueCloseFrame(code);
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::receiveService() {
    namespace frame = websocket_framing;
    const std::size_t maxMessage = tuning_.maxIncomingMessageBytes;
    std::string message;
    bool inMessage = false;
    bool binary = false;
    websocket::detail::utf8_checker utf8;
    // Once the WebSocket has ended (a close frame came, or the server broke the protocol) what still
    // arrives is read and dropped until the server closes TCP or the close timer does.
    bool ended = false;
    readBuffer_.resize(std::max(readBuffer_.size(), READ_CHUNK));

    // Adds a piece of a data frame's payload to the message; false when it broke the protocol.
    const auto takePayload = [&](const char* data, std::size_t size) {
        if (!binary && !utf8.write(reinterpret_cast<const std::uint8_t*>(data), size)) {
            failConnection(frame::BAD_PAYLOAD);
            return false;
        }
        message.append(data, size);
        return true;
    };
    // The last frame of a message is in: hand the message on.
    const auto finishMessage = [&] {
        inMessage = false;
        if (!binary && !utf8.finish()) {
            failConnection(frame::BAD_PAYLOAD);
            return false;
        }
        idleCount = 0;
        std::string whole = std::move(message);
        message = std::string();
        // Once the end has begun (and been reported) nothing more reaches the owner.
        auto& handler = binary ? receiveBinaryHandler : receiveHandler;
        if (state_ != State::Open || !handler)
            return true;
        // A failing handler costs its message, not the connection.
        try {
            handler(std::move(whole));
        } catch (const std::exception& e) {
            printLine(std::cerr,
                      std::string("transport: message handler failed, message dropped: ") + e.what());
        } catch (...) {
            printLine(std::cerr, "transport: message handler failed, message dropped");
        }
        return true;
    };
    const auto onControl = [&](const frame::FrameHeader& header, const char* payload) {
        if (header.opcode == frame::PING) {
            queueControlFrame(frame::PONG, std::string_view(payload, header.payloadSize));
            return;
        }
        if (header.opcode != frame::CLOSE)
            return;
        std::uint16_t code = 0;
        if (header.payloadSize == 1) {
            failConnection(frame::PROTOCOL_ERROR);
            ended = true;
            return;
        }
        if (header.payloadSize >= 2) {
            code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                              static_cast<std::uint8_t>(payload[1]));
            websocket::detail::utf8_checker reason;
            if (!frame::isValidReceivedCloseCode(code) ||
                !reason.write(reinterpret_cast<const std::uint8_t*>(payload + 2), header.payloadSize - 2) ||
                !reason.finish()) {
                failConnection(frame::PROTOCOL_ERROR);
                ended = true;
                return;
            }
        }
        ended = true;
        beginClosing();
        // The answer repeats the code; a close frame without one is answered without one.
        if (code != 0) {
            queueCloseFrame(code);
        } else {
            queueControlFrame(frame::CLOSE, {});
        }
    };

    for (;;) {
        // Every complete frame already read is handled before the socket is read again.
        while (!ended) {
            const std::string_view pending(readBuffer_.data() + readBegin_, readEnd_ - readBegin_);
            frame::FrameHeader header;
            const frame::HeaderStatus status = frame::decodeServerHeader(pending, header);
            if (status == frame::HeaderStatus::INCOMPLETE)
                break;
            const bool control = header.opcode >= frame::CLOSE;
            if (status == frame::HeaderStatus::PROTOCOL_ERROR ||
                (!control && (header.opcode == frame::CONTINUATION) != inMessage)) {
                failConnection(frame::PROTOCOL_ERROR);
                ended = true;
                break;
            }
            if (!control && header.payloadSize > maxMessage - message.size()) {
                failConnection(frame::TOO_BIG);
                ended = true;
                break;
            }
            const std::size_t buffered = pending.size() - header.headerSize;
            if (!control && !inMessage) {
                inMessage = true;
                binary = header.opcode == frame::BINARY;
                utf8.reset();
                if (binary) {
                    if (const std::size_t expected = expectedBinarySize_.exchange(0); expected > 0)
                        message.reserve(std::min(expected, maxMessage));
                }
            }
            if (header.payloadSize <= buffered) {
                const char* payload = pending.data() + header.headerSize;
                readBegin_ += header.headerSize + header.payloadSize;
                if (control) {
                    onControl(header, payload);
                } else if (!takePayload(payload, header.payloadSize) || (header.fin && !finishMessage())) {
                    ended = true;
                }
                continue;
            }
            if (control || header.headerSize + header.payloadSize <= READ_CHUNK) {
                // Undo the start of a message whose first frame is not complete yet.
                if (!control && header.opcode != frame::CONTINUATION)
                    inMessage = false;
                break;
            }
            // A large frame: what is buffered goes into the message, the rest is read straight into it.
            if (!takePayload(pending.data() + header.headerSize, buffered)) {
                ended = true;
                break;
            }
            readBegin_ = readEnd_ = 0;
            const std::size_t start = message.size();
            const std::size_t rest = header.payloadSize - buffered;
            if (message.capacity() < start + rest) {
                // Geometric growth keeps a message of many large frames linear in its size.
                message.reserve(header.fin ? start + rest : std::max(start + rest, 2 * message.capacity()));
            }
            message.resize_and_overwrite(start + rest, [](char*, std::size_t count) { return count; });
            auto [ec, got] = co_await net::async_read(*stream, net::buffer(message.data() + start, rest),
                                                      largeReads, awaitTuple);
            if (ec) {
                beginClosing();
                closeTcp();
                co_return;
            }
            if (!binary && !utf8.write(reinterpret_cast<const std::uint8_t*>(message.data() + start), rest)) {
                failConnection(frame::BAD_PAYLOAD);
                ended = true;
                break;
            }
            if (header.fin && !finishMessage())
                ended = true;
        }

        if (ended) {
            readBegin_ = readEnd_ = 0;
            if constexpr (IS_TLS) {
                // TLS says goodbye too, after the close frame has gone out; the close timer bounds the
                // wait for the server's answer.
                while (writing_)
                    co_await writerIdle_->async_wait(awaitTuple);
                co_await stream->async_shutdown(awaitTuple);
                beginClosing();
                closeTcp();
                co_return;
            }
        } else if (readBegin_ == readEnd_) {
            readBegin_ = readEnd_ = 0;
        } else if (readBegin_ > 0) {
            std::memmove(readBuffer_.data(), readBuffer_.data() + readBegin_, readEnd_ - readBegin_);
            readEnd_ -= readBegin_;
            readBegin_ = 0;
        }
        auto [ec, got] = co_await stream->async_read_some(
            net::buffer(readBuffer_.data() + readEnd_, readBuffer_.size() - readEnd_), awaitTuple);
        if (ec) {
            beginClosing();
            // Nothing more can be read, so no close frame can come either: a closed TCP connection
            // ends the closing handshake at once.
            closeTcp();
            co_return;
        }
        readEnd_ += got;
    }
}

template <class WS> void LinkLlSession<WS>::queueControlFrame(std::uint8_t opcode, std::string_view payload) {
    if (closeQueued_ || !stream)
        return;
    std::string encoded;
    encoded.reserve(payload.size() + 14);
    websocket_framing::appendClientFrame(encoded, opcode, payload, nextMaskKey());
    // A ping or pong still waiting is replaced by the newer one: a server that pings without reading
    // cannot make the queue grow.
    for (std::string& waiting : controlOut_) {
        if ((static_cast<std::uint8_t>(waiting[0]) & 0x0F) == opcode) {
            waiting = std::move(encoded);
            return;
        }
    }
    controlOut_.push_back(std::move(encoded));
    if (opcode == websocket_framing::CLOSE)
        closeQueued_ = true;
    startWriting();
}

template <class WS> void LinkLlSession<WS>::queueCloseFrame(std::uint16_t code) {
    const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    queueControlFrame(websocket_framing::CLOSE, std::string_view(payload, 2));
}

template <class WS> void LinkLlSession<WS>::startWriting() {
    if (writing_ || !stream)
        return;
    writing_ = true;
    net::co_spawn(*ioContext, writeQueued(), net::detached);
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::writeQueued() {
    while (stream) {
        std::string encoded;
        if (!controlOut_.empty()) {
            encoded = std::move(controlOut_.front());
            controlOut_.pop_front();
        } else if (!messagesOut_.empty()) {
            encoded = std::move(messagesOut_.front());
            messagesOut_.pop_front();
        } else {
            break;
        }
        auto [ec, written] = co_await net::async_write(*stream, net::buffer(encoded), awaitTuple);
        const bool closeFrame = (static_cast<std::uint8_t>(encoded[0]) & 0x0F) == websocket_framing::CLOSE;
        if (ec || closeFrame) {
            // Nothing goes after a close frame, and nothing more can go after a failed write.
            controlOut_.clear();
            messagesOut_.clear();
            if (ec)
                beginClosing();
            break;
        }
    }
    writing_ = false;
    if (writerIdle_)
        writerIdle_->cancel();
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::sendService() {
    for (;;) {
        auto [ec, text] = co_await sendChannel->async_receive(awaitTuple);
        if (ec) {
            // The channel closed while still open is the owner's disconnect: close in order. Closed
            // by the end of the connection, the WebSocket is closing already.
            if (state_ == State::Open) {
                beginClosing();
                queueCloseFrame(websocket_framing::NORMAL);
            }
            co_return;
        }
        if (state_ != State::Open || closeQueued_)
            continue;
        idleCount = 0;
        std::string encoded;
        encoded.reserve(text.size() + 14);
        websocket_framing::appendClientFrame(encoded, websocket_framing::TEXT, text, nextMaskKey());
        messagesOut_.push_back(std::move(encoded));
        startWriting();
        // One message at a time: the channel's capacity bounds what waits to be written.
        while (writing_) {
            co_await writerIdle_->async_wait(awaitTuple);
        }
    }
}

template <class WS> net::awaitable<void> LinkLlSession<WS>::heartBeatService() {
    idleCount = 0;
    while (state_ == State::Open) {
        heartbeatTimer->expires_after(tuning_.heartbeatTick);
        auto [ec] = co_await heartbeatTimer->async_wait(awaitTuple);
        if (ec)
            co_return;
        if (++idleCount <= tuning_.idleTicksBeforePing)
            continue;
        idleCount = 0;
        queueControlFrame(websocket_framing::PING, "vping");
    }
}

template class LinkLlSession<PlainTransportStream>;
template class LinkLlSession<TlsTransportStream>;
