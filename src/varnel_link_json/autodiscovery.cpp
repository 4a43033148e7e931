/*
 * Finds devices on the local network by sending a short UDP probe from each local IPv4 address to
 * the route's probe address and port, then collecting replies until a timeout. All probes run as
 * coroutines on one io_context in the calling thread and fill a shared Scan, which drops duplicate
 * address and port pairs. discover blocks for the scan; discoverAsync runs the same scan on a
 * jthread and hands the list to a callback.
 */
#include "varnel_link_json/autodiscovery.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <set>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace net = boost::asio;
using udp = net::ip::udp;

namespace {

// Completion results come back as (error, value) tuples instead of exceptions, so the loop can
// test errors itself.
constexpr auto awaitTuple = net::as_tuple(net::use_awaitable);
constexpr std::array<std::uint8_t, 3> kProbe{0xCA, 0xFF, 0xEE};
// Any routable public address: connecting a UDP socket to it only makes the system pick the outbound
// interface, nothing is sent.
constexpr const char* kOutboundProbeAddress = "1.1.1.1";

// Shared by all probes of one scan; they run on a single-threaded io_context, so no locking is
// needed.
struct Scan {
    std::vector<DiscoveredDevice> devices;
    std::set<std::pair<std::string, std::uint16_t>> seen;
};

// Any failure before the probe is sent ends this address's probe silently; the others go on.
net::awaitable<void> probe(std::string localAddress, AutoDiscovery::Route route,
                           std::chrono::milliseconds timeout, Scan& scan) {
    using namespace net::experimental::awaitable_operators;
    auto executor = co_await net::this_coro::executor;
    boost::system::error_code ec;
    const auto address = net::ip::make_address_v4(localAddress, ec);
    if (ec)
        co_return;
    const auto target = net::ip::make_address_v4(route.probeAddress, ec);
    if (ec)
        co_return;

    udp::socket socket(executor);
    socket.open(udp::v4(), ec);
    if (ec)
        co_return;
    boost::system::error_code ignored;
    socket.set_option(net::socket_base::reuse_address(true), ignored);
    socket.set_option(net::socket_base::broadcast(true), ignored);
    socket.bind(udp::endpoint(address, 0), ec);
    if (ec)
        co_return;
    socket.send_to(net::buffer(kProbe), udp::endpoint(target, route.probePort), 0, ec);
    if (ec)
        co_return;

    // One deadline for the whole listening window, not one per reply.
    net::steady_timer deadline(executor, timeout);
    std::array<std::uint8_t, 1024> buffer{};
    for (;;) {
        udp::endpoint sender;
        // The || operator waits for whichever finishes first and cancels the other; index 1 means
        // the timer won.
        auto first = co_await (socket.async_receive_from(net::buffer(buffer), sender, awaitTuple) ||
                               deadline.async_wait(awaitTuple));
        if (first.index() == 1)
            break;
        const auto [receiveError, size] = std::get<0>(first);
        // After a receive error the probe waits out the rest of its window and stops instead of
        // retrying.
        if (receiveError) {
            co_await deadline.async_wait(awaitTuple);
            break;
        }
        if (size != 2 && size != 3)
            continue;
        // Reply bytes 0 and 1 hold the port, low byte first: 0x50, 0x1F gives 0x1F50 = 8016.
        const auto port = static_cast<std::uint16_t>(buffer[0] | (buffer[1] << 8));
        // Only the lowest bit of an optional third byte marks recovery; two-byte replies never do.
        const bool recovery = size == 3 && (buffer[2] & 0x01) != 0;
        std::string sourceText = sender.address().to_string();
        // A device heard through two interfaces is listed once, in the order of its first reply.
        if (scan.seen.emplace(sourceText, port).second) {
            scan.devices.push_back(DiscoveredDevice{std::move(sourceText), std::to_string(port), recovery});
        }
    }
}

} // namespace

AutoDiscovery::AutoDiscovery(std::chrono::milliseconds timeout) : discovery_timeout(timeout) {}

AutoDiscovery::~AutoDiscovery() {
    // Join before the route goes away: the scan reads it.
    if (worker.joinable()) {
        worker.request_stop();
        worker.join();
    }
}

void AutoDiscovery::setRoute(Route route) {
    route_ = std::move(route);
}

std::vector<DiscoveredDevice> AutoDiscovery::discover() const {
    return runDiscovery();
}

void AutoDiscovery::discoverAsync(Callback callback) {
    // Move-assigning a jthread stops and joins the one it replaces.
    worker = std::jthread([this, callback = std::move(callback)] {
        // Nothing may leave the worker: an escaping exception would end the whole program.
        try {
            auto devices = runDiscovery();
            if (callback)
                callback(std::move(devices));
        } catch (const std::exception& e) {
            std::cerr << "discovery: scan or callback failed: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "discovery: scan or callback failed" << std::endl;
        }
    });
}

std::vector<DiscoveredDevice> AutoDiscovery::runDiscovery() const {
    // An explicit address list replaces interface lookup; an explicit empty list means no scan at
    // all.
    const auto addresses = route_.localAddresses ? *route_.localAddresses : getLocalInterfaceAddresses();
    if (addresses.empty())
        return {};
    net::io_context ioc(1);
    Scan scan;
    for (const auto& address : addresses) {
        net::co_spawn(ioc, probe(address, route_, discovery_timeout, scan), net::detached);
    }
    // Returns once every probe has ended, about one timeout after the start since they run
    // together.
    ioc.run();
    return std::move(scan.devices);
}

std::vector<std::string> AutoDiscovery::getLocalInterfaceAddresses() {
    std::vector<std::string> addresses;
    auto addUnique = [&](const net::ip::address& address) {
        if (!address.is_v4() || address.is_loopback())
            return;
        auto text = address.to_string();
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(text);
    };

    std::array<char, 256> name{};
    // The name buffer starts zeroed and one byte is held back, so the text stays NUL-terminated
    // even when truncated.
    if (::gethostname(name.data(), name.size() - 1) == 0 && name[0] != '\0') {
        net::io_context ioc(1);
        udp::resolver resolver(ioc);
        boost::system::error_code ec;
        const auto results = resolver.resolve(udp::v4(), name.data(), "", udp::resolver::flags(), ec);
        if (!ec) {
            for (const auto& entry : results)
                addUnique(entry.endpoint().address());
        }
    }

    // Used only when the host name gave no non-loopback IPv4 address, including when it could not
    // be resolved.
    if (addresses.empty()) {
        net::io_context ioc(1);
        udp::socket socket(ioc);
        boost::system::error_code ec;
        socket.open(udp::v4(), ec);
        if (!ec)
            socket.connect(udp::endpoint(net::ip::make_address_v4(kOutboundProbeAddress), 53), ec);
        if (!ec) {
            const auto local = socket.local_endpoint(ec);
            if (!ec)
                addUnique(local.address());
        }
        boost::system::error_code ignored;
        socket.close(ignored);
    }
    return addresses;
}
