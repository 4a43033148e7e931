// UDP discovery responder of the workstation double. Listens on 127.0.0.1 (ephemeral port unless given)
// for the 3-byte probe and answers each probe with the configured datagrams, each sent from its own
// loopback source address (127.0.0.1, 127.0.0.2, ... are all loopback), back to the probe's sender.
// Datagrams other than the probe are recorded and ignored.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DiscoveryAnswer {
    std::string sourceAddress = "127.0.0.1";
    std::vector<std::uint8_t> payload; // sent as is: 2 or 3 bytes for a real answer, anything for junk
    int repeat = 1;                    // how often this answer is sent per probe
};

class DiscoveryResponder {
public:
    // bindAddress must be a loopback address, or "0.0.0.0" inside a network namespace made by the test.
    explicit DiscoveryResponder(std::string bindAddress = "127.0.0.1", std::uint16_t port = 0);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // The socket is created by the calling thread, so it lives in that thread's network namespace.
    void start();
    void stop();
    std::uint16_t port() const;

    // Answer for a workstation on `wsPort`; a recovery byte is appended when given.
    static DiscoveryAnswer answerFor(std::uint16_t wsPort, std::string sourceAddress = "127.0.0.1");
    static DiscoveryAnswer answerFor(std::uint16_t wsPort, std::uint8_t thirdByte,
                                     std::string sourceAddress = "127.0.0.1");

    void setAnswers(std::vector<DiscoveryAnswer> answers);
    std::size_t probesReceived() const;
    std::size_t otherDatagramsReceived() const;
    bool waitForProbes(std::size_t count, std::chrono::milliseconds timeout) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
