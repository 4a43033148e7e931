// The concrete transport session over Boost.Asio/Beast, plain TCP or TLS, and its factory. Heavy
// header: include it only from transport .cpp files and transport tests; everything else uses
// link_ll_session.h. The member functions are defined in link_ll_session.cpp for the two streams below.
//
// Threads: everything of a connection runs on its transport thread (the attempt, the three services and
// the writer, the handlers, the status callback, every time limit as a timer on its event loop). asyncConnect
// and disconnect run on the owner's thread and only create, post to and join that thread; send runs on any
// thread. `state_` is the one connection state and is touched on the transport thread only; the owner's
// threads read `connectionStatus` (atomic). Lock order: lifecycleMutex_ before channelMutex_; no callback
// runs with either held.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "varnel_link_json/link_ll_session.h"
#include "varnel_link_json/link_ll_ssl_impl.h"

// The byte streams under a session: the WebSocket protocol above them is the session's own, so that a
// read takes every frame the socket has ready and hands each complete message on in place.
using PlainTransportStream = boost::beast::tcp_stream;
using TlsTransportStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

template <class Stream> class LinkLlSession : public AbstractLinkLlSession {
public:
    static constexpr bool IS_TLS = std::is_same_v<Stream, TlsTransportStream>;
    static constexpr std::size_t SEND_QUEUE_CAPACITY = 1024;
    using SendChannel =
        boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;

    LinkLlSession(std::string_view host, std::string_view port, std::uint32_t flags, std::string_view user,
                  std::string_view password);
    ~LinkLlSession() override;
    LinkLlSession(const LinkLlSession&) = delete;
    LinkLlSession& operator=(const LinkLlSession&) = delete;

    std::future<VarnelLinkServiceStatusEnum> asyncConnect() override;
    VarnelLinkServiceStatusEnum connect() override;
    void disconnect() override;
    bool send(std::string_view text) override;
    void setReceiveHandler(const ReceiveHandler& callback) override;
    void setReceiveBinaryHandler(const ReceiveBinaryHandler& callback) override;
    void expectBinaryMessage(std::size_t size) override;
    VarnelLinkConnectionStatusEnum getConnectionStatus() const override;
    void setConnectionStatusCallback(const ConnectionStatusCallback& callback) override;
    AbstractLinkLlSslImpl* getSsl() override;

    // The connect coroutine; runs on the transport thread only.
    virtual boost::asio::awaitable<void> openConnection(std::promise<VarnelLinkServiceStatusEnum> promise);

    static std::string makeWwwAuthHeader(std::string_view user, std::string_view password);

protected:
    std::unique_ptr<Stream> createStream();
    bool setupTlsStuff();
    boost::asio::awaitable<boost::system::error_code> asyncTlsHandshake();
    void updateConnectionStatus(VarnelLinkConnectionStatusEnum status);

    boost::asio::awaitable<void> websocketService();
    boost::asio::awaitable<void> receiveService();
    boost::asio::awaitable<void> sendService();
    boost::asio::awaitable<void> heartBeatService();

    std::unique_ptr<std::thread> thread;
    std::unique_ptr<boost::asio::steady_timer> heartbeatTimer;
    // Bounds the end of a connection: the write of what was queued at a disconnect, then the closing
    // handshake. When it expires the TCP connection is closed.
    std::unique_ptr<boost::asio::steady_timer> closeTimer;
    std::unique_ptr<boost::asio::io_context> ioContext;
    std::unique_ptr<SendChannel> sendChannel;
    std::unique_ptr<LinkLlSslImpl> ssl; // declared before stream: its TLS layer uses ssl's context
    std::unique_ptr<Stream> stream;
    ReceiveHandler receiveHandler;
    ReceiveBinaryHandler receiveBinaryHandler;
    std::atomic<VarnelLinkConnectionStatusEnum> connectionStatus{
        VarnelLinkConnectionStatusEnum::DISCONNECTED};
    ConnectionStatusCallback connectionStatusCallback;
    std::string target{"/default"};
    std::int32_t idleCount = 0;

private:
    // Connecting until the upgrade succeeded; Open while messages flow; Closing from the first sign of
    // the end (a close frame either way, a protocol error, a failed read, write or ping) until the
    // services have ended; then Ended. A failed attempt also ends in Ended.
    enum class State { Connecting, Open, Closing, Ended };

    boost::asio::awaitable<std::optional<boost::asio::ip::tcp::resolver::results_type>> resolveHost();
    // The opening handshake; bytes the server sent after its answer are left in readBuffer_.
    boost::asio::awaitable<VarnelLinkServiceStatusEnum> upgrade(const std::string& hostHeader);
    // Frames to the server. Control frames go before queued messages; nothing goes after a close frame.
    void queueControlFrame(std::uint8_t opcode, std::string_view payload);
    void queueCloseFrame(std::uint16_t code);
    void startWriting();
    boost::asio::awaitable<void> writeQueued();
    // The server broke the protocol: a close frame with `code`, then the end.
    void failConnection(std::uint16_t code);
    // drain: let the send loop write what is buffered first, then close the WebSocket.
    void closeSendChannel(bool drain);
    // Transport thread: the owner asked for the end.
    void onDisconnectRequested();
    // Transport thread: the WebSocket is closing or failed. Reports DISCONNECTED at once and leaves the
    // closing handshake the grace period before the TCP connection is closed.
    void beginClosing();
    void reportDisconnected();
    void closeTcp();
    void armCloseTimer(std::chrono::milliseconds limit);

    State state_ = State::Ended;
    // Serialises asyncConnect and disconnect, which may come from different threads.
    std::mutex lifecycleMutex_;
    std::atomic<std::thread::id> transportThreadId_{};
    // Guards the sendChannel pointer and closing_: send() may race asyncConnect() and disconnect().
    std::mutex channelMutex_;
    bool closing_ = false; // the end has begun: send refuses new messages
    LinkLlSessionTuning tuning_;

    // Transport thread only. What was read but not yet decoded is readBuffer_[readBegin_, readEnd_).
    std::string readBuffer_;
    std::size_t readBegin_ = 0;
    std::size_t readEnd_ = 0;
    // Set by the owner's threads, taken by the next binary message.
    std::atomic<std::size_t> expectedBinarySize_{0};
    std::deque<std::string> controlOut_;
    std::deque<std::string> messagesOut_;
    bool writing_ = false;
    bool closeQueued_ = false;
    // Woken (cancelled) whenever the writer becomes idle, so that a waiting sender can go on.
    std::unique_ptr<boost::asio::steady_timer> writerIdle_;
};

extern template class LinkLlSession<PlainTransportStream>;
extern template class LinkLlSession<TlsTransportStream>;

using PlainLinkLlSession = LinkLlSession<PlainTransportStream>;
using TlsLinkLlSession = LinkLlSession<TlsTransportStream>;

template <class Session> class LinkLlSessionFactory : public LinkLlSessionAbstractFactory {
public:
    LinkLlSessionFactory(std::string_view host_, std::string_view port_, std::uint32_t flags_,
                         std::string_view user_, std::string_view password_)
        : host(host_), port(port_), flags(flags_), user(user_), password(password_) {}

    AbstractLinkLlSession* createSession() override { return new Session(host, port, flags, user, password); }
    void disposeSession(AbstractLinkLlSession* session) override { delete session; }

    std::string host;
    std::string port;
    std::uint32_t flags;
    std::string user;
    std::string password;
};
