// The workstation double: a real WebSocket peer on 127.0.0.1 for the tests, plain or TLS, on an
// ephemeral port. It records every upgrade request, answers it as told (101, another status, silence,
// a dropped connection), can inject transport faults, and hands every incoming message to a protocol
// layer together with a handle to answer on that connection. No protocol lives here: the JSON layer
// plugs in through setTextHandler / setBinaryHandler / setOpenHandler / setHttpHandler.
//
// Threads: each server runs one event loop thread; every handler is called on it, one at a time.
// DoubleConnection's send/close/drop and all getters may be called from any thread.
// Depends on the standard library only (Beast and OpenSSL stay in the .cpp).
#pragma once

#include "support/httpanswer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One upgrade request as the double received it.
struct RecordedUpgrade {
    std::uint64_t connectionId = 0;
    std::string method;
    std::string target;
    // Header fields in the order received, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // Server name the client asked for in the TLS handshake; empty on plain connections or without one.
    std::string tlsServerName;

    // Value of a header by case-insensitive name; empty optional when absent.
    std::optional<std::string> header(std::string_view name) const;
};

// How the double answers an upgrade request.
struct UpgradeAnswer {
    enum class Kind {
        Accept, // 101 and a running WebSocket connection
        Reject, // an HTTP response with `status` and no upgrade
        Silent, // read the request, never answer
        Drop,   // close the TCP connection without answering
    };
    Kind kind = Kind::Accept;
    int status = 101;
    std::string body;

    static UpgradeAnswer accept() { return {}; }
    static UpgradeAnswer reject(int status, std::string body = {}) {
        return {Kind::Reject, status, std::move(body)};
    }
    static UpgradeAnswer silent() { return {Kind::Silent, 0, {}}; }
    static UpgradeAnswer drop() { return {Kind::Drop, 0, {}}; }
};

// Faults applied to every newly accepted TCP connection, before TLS and before the upgrade.
enum class ConnectionFault {
    None,
    DropOnAccept,      // close the TCP connection at once
    StallTlsHandshake, // keep the TCP connection open and never speak (TLS never completes)
    Garbage,           // send bytes that are neither TLS nor HTTP, then stay silent
};

// How a connection that has left the WebSocket layer (DoubleConnection::goRaw) answers the client's
// close frame.
enum class RawCloseAnswer {
    None,  // nothing: the TCP connection stays open and silent
    Fin,   // closes the TCP connection (FIN) instead of a close frame
    Reset, // resets the TCP connection
};

// Raw server frames (unmasked, final) for hostile peers: any opcode and payload, a close frame with its
// code, and a bare header that declares a payload of `length` bytes without sending any of it.
std::string rawServerFrame(std::uint8_t opcode, std::string_view payload);
std::string rawCloseFrame(std::uint16_t code);
std::string rawFrameHeader(std::uint8_t opcode, std::uint64_t length);

struct ReceivedMessage {
    std::uint64_t connectionId = 0;
    bool binary = false;
    std::string payload;
};

// Handle of one accepted WebSocket connection.
class DoubleConnection {
public:
    virtual ~DoubleConnection() = default;
    virtual std::uint64_t id() const = 0;
    virtual const RecordedUpgrade& upgradeRequest() const = 0;
    virtual void sendText(std::string text) = 0;
    virtual void sendBinary(std::string bytes) = 0;
    // Raw bytes on the stream below the WebSocket layer (broken frames and the like).
    virtual void sendRaw(std::string bytes) = 0;
    // Orderly WebSocket close with this code, after everything queued before it has been written.
    virtual void close(std::uint16_t code = 1000) = 0;
    // TCP close without a close frame.
    virtual void drop() = 0;
    // Starts reading when the server was told not to read (see setReadingEnabled).
    virtual void startReading() = 0;
    // Once what was queued before it has been written, the connection stops speaking WebSocket, as a
    // broken or hostile peer: it answers nothing (no pong, no close frame), reads the client's frames
    // only to record the code of its close frame (closeCodes), answers that close frame as told, and
    // otherwise holds the TCP connection open until the client or stop() ends it. It leaves
    // openConnections() at the switch.
    virtual void goRaw(RawCloseAnswer answer = RawCloseAnswer::None) = 0;
    virtual bool isOpen() const = 0;
};
using DoubleConnectionPtr = std::shared_ptr<DoubleConnection>;

struct WorkstationDoubleOptions {
    bool tls = false;
    // Server certificate chain (leaf first) and its private key, PEM; required when tls is set.
    std::string certificateChainPem;
    std::string privateKeyPem;
};

class WorkstationDouble {
public:
    using UpgradeHandler = std::function<UpgradeAnswer(const RecordedUpgrade&)>;
    using OpenHandler = std::function<void(const DoubleConnectionPtr&)>;
    using MessageHandler = std::function<void(const DoubleConnectionPtr&, std::string)>;
    using CloseHandler = std::function<void(const DoubleConnectionPtr&)>;

    explicit WorkstationDouble(WorkstationDoubleOptions options = {});
    ~WorkstationDouble(); // stops
    WorkstationDouble(const WorkstationDouble&) = delete;
    WorkstationDouble& operator=(const WorkstationDouble&) = delete;

    // Binds 127.0.0.1 on an ephemeral port and starts the loop thread. Throws when binding fails.
    void start();
    // Closes every connection and joins the loop thread; idempotent.
    void stop();
    std::uint16_t port() const;
    bool tls() const;

    // Handlers: set before start, or any time (they are swapped under a lock).
    // Decides each upgrade; default accepts everything.
    void setUpgradeHandler(UpgradeHandler handler);
    // Shortcut: answer every upgrade the same way.
    void setUpgradeAnswer(UpgradeAnswer answer);
    // Answers a request that is no WebSocket upgrade, as a workstation answers its identity request
    // ("GET /id") on its WebSocket port. Without one (the default) such a request goes to the upgrade
    // handler like any other and, accepted, is answered 400.
    void setHttpHandler(HttpHandler handler);
    void setOpenHandler(OpenHandler handler);
    void setTextHandler(MessageHandler handler);
    void setBinaryHandler(MessageHandler handler);
    void setCloseHandler(CloseHandler handler);
    void setConnectionFault(ConnectionFault fault);
    // When false, new connections do not read after the upgrade: the client's close frames and pings
    // stay unanswered and its writes eventually block.
    void setReadingEnabled(bool enabled);

    // Records, copied under a lock.
    std::vector<RecordedUpgrade> upgrades() const;
    std::vector<ReceivedMessage> messages() const;
    std::vector<std::string> pings() const;        // payloads of pings received
    std::vector<std::uint16_t> closeCodes() const; // close codes received from clients
    // Clients that ended their TCP connection to a raw connection (see goRaw).
    std::size_t rawClientEnds() const;
    std::size_t acceptedTcpConnections() const;
    std::vector<DoubleConnectionPtr> openConnections() const;
    void clearRecords();

    // Bounded waits for the records above; true when the count was reached in time.
    bool waitForUpgrades(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForMessages(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForPings(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForCloseCodes(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForRawClientEnds(std::size_t count, std::chrono::milliseconds timeout) const;

    void closeAll(std::uint16_t code = 1000);
    void dropAll();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
