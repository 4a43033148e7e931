// Transport interface: one WebSocket client connection to a workstation (plain TCP or TLS) that carries
// text messages both ways and binary messages from the workstation, and reports when it comes up and
// goes down. The JSON session uses only this header; the concrete Asio/Beast session lives in
// link_ll_session_impl.h, which only transport .cpp files include.
// HTTP Basic credentials go into the upgrade request as they are: without TLS anyone on the path can
// read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "varnel_link_json/link_ll_ssl_impl.h"
#include "varnel_link_json/varnellinkconnectionflags.h"

class AbstractLinkLlSession {
public:
    using ReceiveHandler = std::function<void(std::string&&)>;
    using ReceiveBinaryHandler = std::function<void(std::string&&)>;
    using ConnectionStatusCallback = std::function<void(VarnelLinkConnectionStatusEnum)>;

    virtual ~AbstractLinkLlSession() = default;

    // Starts an attempt on the session's own thread; the future holds its result.
    virtual std::future<VarnelLinkServiceStatusEnum> asyncConnect() = 0;
    virtual VarnelLinkServiceStatusEnum connect() = 0;
    // Ends the connection or the attempt in progress and joins the session's thread. Not callable from
    // the session's own thread (handlers, status callback).
    virtual void disconnect() = 0;
    // Queues one text message; false when the queue is full, closed, or not created yet.
    virtual bool send(std::string_view text) = 0;
    virtual void setReceiveHandler(const ReceiveHandler& callback) = 0;
    virtual void setReceiveBinaryHandler(const ReceiveBinaryHandler& callback) = 0;
    // The size the next binary message is expected to have (a download's), so that a message coming in
    // many frames is gathered in one allocation instead of growing by copies. Only a hint.
    virtual void expectBinaryMessage(std::size_t /*size*/) {}
    virtual VarnelLinkConnectionStatusEnum getConnectionStatus() const = 0;
    virtual void setConnectionStatusCallback(const ConnectionStatusCallback& callback) = 0;
    // The TLS verifier of a TLS session; null for a plain session.
    virtual AbstractLinkLlSslImpl* getSsl() = 0;

    std::uint32_t flags = VarnelLinkConnectionFlags::NONE;
    std::string host;
    std::string port;
    // Complete "Authorization" header value, empty without credentials.
    std::string wwwAuthHeader;
    // Bounds name resolution, the TCP connect and the TLS handshake, each on its own.
    std::chrono::milliseconds connectionTimeout{1500};
};

class LinkLlSessionAbstractFactory {
public:
    virtual ~LinkLlSessionAbstractFactory() = default;
    // The caller owns the session and hands it back to disposeSession.
    virtual AbstractLinkLlSession* createSession() = 0;
    virtual void disposeSession(AbstractLinkLlSession* session) = 0;
};

// The TLS factory when USE_SSL is set in flags, the plain TCP one otherwise.
std::unique_ptr<LinkLlSessionAbstractFactory>
makeLinkLlSessionFactory(std::string_view host, std::string_view port, std::uint32_t flags,
                         std::string_view user, std::string_view password);

// Timing and size limits of transport sessions. The defaults are the production values; tests shorten
// the waits so they run in seconds. Process-wide, read when a session starts an attempt.
struct LinkLlSessionTuning {
    // The heartbeat ticks at this period and pings after more than idleTicksBeforePing idle ticks
    // (30 s without a data message by default).
    std::chrono::milliseconds heartbeatTick{5000};
    int idleTicksBeforePing = 5;
    // Limit of the WebSocket opening handshake, and of writing what is still queued at a disconnect.
    std::chrono::milliseconds websocketHandshakeTimeout{30000};
    // Once the WebSocket is closing (a close frame either way, a protocol error, a failed read, write or
    // ping), the connection counts as ended at once; the closing handshake gets this long before the
    // TCP connection is closed. A closed TCP connection ends it at once.
    std::chrono::milliseconds closeGracePeriod{2000};
    // Largest incoming message accepted; a longer one ends the connection. Far above the largest
    // result or resource frame a workstation sends, yet it keeps a broken peer from exhausting memory.
    std::size_t maxIncomingMessageBytes = std::size_t{256} * 1024 * 1024;
};

void setLinkLlSessionTuning(const LinkLlSessionTuning& tuning);
LinkLlSessionTuning getLinkLlSessionTuning();
