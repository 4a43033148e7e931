// The concrete transport session over Boost.Asio/Beast, plain TCP or TLS, and its factory. Heavy
// header: include it only from transport .cpp files and transport tests; everything else uses
// link_ll_session.h. The member functions are defined in link_ll_session.cpp for the two streams below.
#pragma once

#include <atomic>
#include <cstdint>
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
#include <boost/beast/websocket/stream.hpp>

#include "varnel_link_json/link_ll_session.h"
#include "varnel_link_json/link_ll_ssl_impl.h"

using PlainWebsocketStream = boost::beast::websocket::stream<boost::beast::tcp_stream>;
using TlsWebsocketStream =
    boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

template <class WebsocketStream> class LinkLlSession : public AbstractLinkLlSession {
public:
    static constexpr bool IS_TLS = std::is_same_v<WebsocketStream, TlsWebsocketStream>;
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
    VarnelLinkConnectionStatusEnum getConnectionStatus() const override;
    void setConnectionStatusCallback(const ConnectionStatusCallback& callback) override;
    AbstractLinkLlSslImpl* getSsl() override;

    // The connect coroutine; runs on the transport thread only.
    virtual boost::asio::awaitable<void> openConnection(std::promise<VarnelLinkServiceStatusEnum> promise);

    static std::string makeWwwAuthHeader(std::string_view user, std::string_view password);

protected:
    std::unique_ptr<WebsocketStream> createWebsocket();
    bool setupTlsStuff();
    boost::asio::awaitable<boost::system::error_code> asyncTlsHandshake();
    void updateConnectionStatus(VarnelLinkConnectionStatusEnum status);

    boost::asio::awaitable<void> websocketService();
    boost::asio::awaitable<void> receiveService();
    boost::asio::awaitable<void> sendService();
    boost::asio::awaitable<void> heartBeatService();

    std::unique_ptr<std::thread> thread;
    std::unique_ptr<boost::asio::steady_timer> heartbeatTimer;
    std::unique_ptr<boost::asio::io_context> ioContext;
    std::unique_ptr<SendChannel> sendChannel;
    std::unique_ptr<LinkLlSslImpl> ssl; // declared before websocket: its TLS layer uses ssl's context
    std::unique_ptr<WebsocketStream> websocket;
    ReceiveHandler receiveHandler;
    ReceiveBinaryHandler receiveBinaryHandler;
    std::atomic<VarnelLinkConnectionStatusEnum> connectionStatus{
        VarnelLinkConnectionStatusEnum::DISCONNECTED};
    ConnectionStatusCallback connectionStatusCallback;
    std::string target{"/default"};
    std::int32_t idleCount = 0;

private:
    boost::asio::awaitable<std::optional<boost::asio::ip::tcp::resolver::results_type>> resolveHost();
    // drain: let the send loop write what is buffered first, then close the WebSocket.
    void closeSendChannel(bool drain);

    // Guards the sendChannel pointer and closing_: send() may race asyncConnect() and disconnect().
    std::mutex channelMutex_;
    bool closing_ = false; // disconnect has begun: send refuses new messages
    std::future<void> threadDone_;
    LinkLlSessionTuning tuning_;
};

extern template class LinkLlSession<PlainWebsocketStream>;
extern template class LinkLlSession<TlsWebsocketStream>;

using PlainLinkLlSession = LinkLlSession<PlainWebsocketStream>;
using TlsLinkLlSession = LinkLlSession<TlsWebsocketStream>;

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
