/*
 * Exercises AutoDiscovery against a DiscoveryResponder on loopback. Each scan builds a Route that
 * aims probes at the responder's port from chosen local addresses and then compares the returned
 * DiscoveredDevice list. The tests cover deduplication and arrival order, reading the recovery
 * flag from answer payloads, how long a scan takes for a given timeout, serialized async scans
 * with a destructor that waits, a callback that throws, and a scan inside an empty network
 * namespace. The operators at the top let EXPECT_EQ compare device lists and print them on
 * failure.
 */
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>

#include "support/discoveryresponder.h"
#include "transport_fixture.h"
#include "varnel_link_json/autodiscovery.h"

// Compares all three fields, so two answers that differ only in recovery mode count as different
// devices here.
[[maybe_unused]] static bool operator==(const DiscoveredDevice& a, const DiscoveredDevice& b) {
    return a.ip_address == b.ip_address && a.port == b.port && a.recovery_mode == b.recovery_mode;
}

[[maybe_unused]] static std::ostream& operator<<(std::ostream& out, const DiscoveredDevice& d) {
    return out << d.ip_address << ":" << d.port << (d.recovery_mode ? " recovery" : "");
}

namespace {

// Probes go to the responder on loopback, never to the broadcast address.
AutoDiscovery::Route loopbackRoute(const DiscoveryResponder& responder,
                                   std::vector<std::string> locals = {"127.0.0.1"}) {
    AutoDiscovery::Route route;
    route.localAddresses = std::move(locals);
    route.probeAddress = "127.0.0.1";
    route.probePort = responder.port();
    return route;
}

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { responder.start(); }

    // Each call builds a fresh AutoDiscovery, so nothing found by one scan carries over to the
    // next within the same test.
    std::vector<DiscoveredDevice> scan(std::chrono::milliseconds timeout = 300ms,
                                       std::vector<std::string> locals = {"127.0.0.1"}) {
        AutoDiscovery discovery(timeout);
        discovery.setRoute(loopbackRoute(responder, std::move(locals)));
        return discovery.discover();
    }

    DiscoveryResponder responder;
};

} // namespace

TEST_F(DiscoveryTest, ListsEachAnsweringWorkstationOnceInArrivalOrderAndIgnoresJunk) {
    auto repeated = DiscoveryResponder::answerFor(1970, "127.0.0.1");
    repeated.repeat = 2;
    responder.setAnswers({
        DiscoveryAnswer{"127.0.0.1", {0x01}, 1},
        repeated,
        DiscoveryAnswer{"127.0.0.1", {0xB2, 0x07, 0x01, 0x00}, 1},
        DiscoveryResponder::answerFor(8080, 0x01, "127.0.0.2"),
        // Same address, other port: a second workstation behind one address.
        DiscoveryResponder::answerFor(1971, "127.0.0.1"),
    });
    // The repeated answer appears once, the one-byte and four-byte payloads add no entry, and the
    // order follows the order in which the answers were sent.
    const auto devices = scan();
    EXPECT_EQ(devices,
              (std::vector<DiscoveredDevice>{
                  {"127.0.0.1", "1970", false}, {"127.0.0.2", "8080", true}, {"127.0.0.1", "1971", false}}));
    // One local address means exactly one probe, even though several answers come back.
    EXPECT_EQ(responder.probesReceived(), 1u);
}

TEST_F(DiscoveryTest, RecoveryModeIsBitZeroOfTheThirdByte) {
    struct Case {
        std::vector<std::uint8_t> payload;
        bool recovery;
    };
    // A two-byte payload has no third byte and reads as not recovery; 0xFE has bit zero clear and
    // 0xFF has it set. Streaming the payload size names the failing case.
    for (const auto& c : {Case{{0xB2, 0x07}, false}, Case{{0xB2, 0x07, 0x01}, true},
                          Case{{0xB2, 0x07, 0xFE}, false}, Case{{0xB2, 0x07, 0xFF}, true}}) {
        responder.setAnswers({DiscoveryAnswer{"127.0.0.1", c.payload, 1}});
        const auto devices = scan(400ms);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0], (DiscoveredDevice{"127.0.0.1", "1970", c.recovery})) << c.payload.size();
    }
}

TEST_F(DiscoveryTest, SameWorkstationReachedFromTwoLocalAddressesIsListedOnce) {
    responder.setAnswers({DiscoveryResponder::answerFor(1970)});
    const auto devices = scan(300ms, {"127.0.0.1", "127.0.0.3"});
    // One probe goes out from each local address, yet the identical answer is merged into a single
    // device.
    EXPECT_EQ(responder.probesReceived(), 2u);
    EXPECT_EQ(devices, (std::vector<DiscoveredDevice>{{"127.0.0.1", "1970", false}}));
}

TEST_F(DiscoveryTest, ScanDurationFollowsTheTimeout) {
    responder.setAnswers({});
    struct Case {
        std::chrono::milliseconds timeout;
        std::vector<std::string> locals;
        std::chrono::milliseconds atLeast, below;
    };
    // Upper bounds leave room for a loaded machine while still telling the cases apart.
    for (const auto& c : {Case{0ms, {"127.0.0.1"}, 0ms, 280ms}, Case{300ms, {"127.0.0.1"}, 280ms, 1500ms},
                          Case{2000ms, {}, 0ms, 1000ms}, Case{2000ms, {"not an address"}, 0ms, 1000ms}}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(scan(c.timeout, c.locals).empty());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, c.atLeast) << c.timeout.count();
        EXPECT_LT(elapsed, c.below) << c.timeout.count();
    }
}

TEST_F(DiscoveryTest, AsyncScansRunOneAfterTheOtherAndTheDestructorWaits) {
    responder.setAnswers({DiscoveryResponder::answerFor(1970)});
    std::mutex mutex;
    std::vector<std::vector<DiscoveredDevice>> results;
    std::atomic<int> running{0};
    // The callback sleeps 300ms, so the second discoverAsync can return only after the 1000ms scan
    // plus this callback: at least 1300ms in total.
    auto callback = [&](std::vector<DiscoveredDevice> devices) {
        ++running;
        std::this_thread::sleep_for(300ms);
        std::lock_guard lock(mutex);
        results.push_back(std::move(devices));
        --running;
    };
    {
        AutoDiscovery discovery(1000ms);
        discovery.setRoute(loopbackRoute(responder));
        const auto start = std::chrono::steady_clock::now();
        discovery.discoverAsync(callback);
        // Returned long before its scan and callback could have ended, even on a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
        discovery.discoverAsync(callback);
        // The second call returned only after the first scan and its callback.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1300ms);
        std::lock_guard lock(mutex);
        EXPECT_GE(results.size(), 1u);
    }
    // The destructor waited for the second one.
    EXPECT_EQ(running.load(), 0);
    std::lock_guard lock(mutex);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& devices : results)
        EXPECT_EQ(devices.size(), 1u);
}

TEST(DiscoveryCallbackTest, ACallbackThatThrowsDoesNotTakeTheProcessDown) {
    // Run in a fresh child: an exception leaving the worker thread would end the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Under the threadsafe style the test binary is re-executed for the child. Exit code 0 is
    // reached only if the thrown exception stays inside the worker and the destructor returns
    // normally.
    EXPECT_EXIT(
        {
            {
                AutoDiscovery discovery(50ms);
                AutoDiscovery::Route route;
                route.localAddresses = std::vector<std::string>{"127.0.0.1"};
                route.probeAddress = "127.0.0.1";
                route.probePort = 9; // nobody answers: the scan just runs out
                discovery.setRoute(route);
                discovery.discoverAsync(
                    [](std::vector<DiscoveredDevice>) { throw std::runtime_error("caller's bug"); });
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DiscoveryIsolatedTest, WithoutInterfacesBesidesLoopbackTheScanEndsAtOnce) {
    // Runs in a network namespace of its own, so the real probe cannot leave the machine.
    std::promise<std::string> outcome;
    // unshare acts on the calling thread, so doing it in a separate thread keeps the namespace of
    // the rest of the test process unchanged.
    std::thread isolated([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            outcome.set_value(std::string("skip: ") + std::strerror(errno));
            return;
        }
        // Loopback starts down in a new namespace, so it is brought up before scanning. Failures
        // are ignored because the test only needs the scan to finish.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        if (fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
            request.ifr_flags |= IFF_UP;
            (void)::ioctl(fd, SIOCSIFFLAGS, &request);
        }
        if (fd >= 0)
            ::close(fd);
        // No route is set, so discovery uses its own default. With no interface besides loopback,
        // it should return an empty list well under 1000ms despite the 3000ms timeout.
        AutoDiscovery discovery(3000ms);
        const auto start = std::chrono::steady_clock::now();
        const auto devices = discovery.discover();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        std::string report;
        if (!devices.empty())
            report += "devices found; ";
        if (elapsed >= 1000ms)
            report += "scan waited for the time-out; ";
        outcome.set_value(report);
    });
    isolated.join();
    const auto report = outcome.get_future().get();
    // Unprivileged runs cannot create a namespace; the "skip: " prefix turns that into a skipped
    // test instead of a failure.
    if (report.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "network namespaces not permitted: " << report;
    EXPECT_EQ(report, "");
}
