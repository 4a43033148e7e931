// Finds workstations on the local network: a UDP broadcast probe from every local IPv4 address and the
// answers that arrive within a time-out. Answers are unauthenticated hints (anyone on the network can
// answer); nothing here connects. Independent of sessions; Asio stays in the .cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct DiscoveredDevice {
    std::string ip_address; // sender of the answer, dotted decimal
    std::string port;       // port named in the answer, decimal
    bool recovery_mode = false;
};

class AutoDiscovery {
public:
    using Callback = std::function<void(std::vector<DiscoveredDevice>)>;

    // Where the probes go and which local addresses send them. The defaults are the real protocol;
    // tests point the probe at a responder on loopback instead of broadcasting.
    struct Route {
        std::optional<std::vector<std::string>> localAddresses; // empty: ask the system
        std::string probeAddress = "255.255.255.255";
        std::uint16_t probePort = 1995;
    };

    explicit AutoDiscovery(std::chrono::milliseconds discovery_timeout);
    ~AutoDiscovery(); // waits for a running asynchronous scan and its callback
    AutoDiscovery(const AutoDiscovery&) = delete;
    AutoDiscovery& operator=(const AutoDiscovery&) = delete;

    // One scan on the calling thread; returns after about the time-out.
    std::vector<DiscoveredDevice> discover() const;
    // One scan on a worker thread; the callback gets the list there. Waits for an earlier scan first.
    void discoverAsync(Callback callback);
    std::vector<DiscoveredDevice> runDiscovery() const;

    static std::vector<std::string> getLocalInterfaceAddresses();

    void setRoute(Route route);

private:
    std::chrono::milliseconds discovery_timeout;
    std::jthread worker;
    Route route_;
};
