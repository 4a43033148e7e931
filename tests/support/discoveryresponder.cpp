/*
 * Answers UDP discovery probes for tests. A socket bound to the given address and port receives
 * datagrams in a coroutine, on a single-threaded io_context that runs on its own thread. Each
 * datagram counts either as a probe, if it is exactly the three-byte probe pattern, or as an other
 * datagram, and each probe is answered with every configured answer. Counters and answers share
 * one mutex, and a condition variable lets tests wait for a probe count. port() holds the bound
 * port only after start; stop closes the socket on the loop thread, then stops the loop.
 */
#include "support/discoveryresponder.h"

#include <array>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <boost/asio.hpp>

#include "support/doubleutil.h"

namespace net = boost::asio;
using udp = net::ip::udp;

struct DiscoveryResponder::Impl {
    std::string bindAddress;
    // 0 lets the system pick a port, which port then records.
    std::uint16_t requestedPort = 0;
    net::io_context ioc{1};
    std::optional<udp::socket> socket;
    std::thread thread;
    std::uint16_t port = 0;
    bool running = false;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<DiscoveryAnswer> answers;
    std::size_t probes = 0;
    std::size_t others = 0;

    net::awaitable<void> serve();
    void answer(const udp::endpoint& to);
};

net::awaitable<void> DiscoveryResponder::Impl::serve() {
    std::array<std::uint8_t, 2048> buffer{};
    for (;;) {
        udp::endpoint sender;
        auto [ec, n] = co_await socket->async_receive_from(net::buffer(buffer), sender,
                                                           net::as_tuple(net::use_awaitable));
        // Receive errors are skipped unless the socket has been closed, which is how stop ends the
        // coroutine.
        if (ec) {
            if (!socket->is_open())
                co_return;
            continue;
        }
        // Only exactly these three bytes count as a probe; a longer datagram with the same start
        // counts as other.
        const bool probe = n == 3 && buffer[0] == 0xCA && buffer[1] == 0xFF && buffer[2] == 0xEE;
        {
            std::lock_guard lock(mutex);
            ++(probe ? probes : others);
        }
        if (probe)
            answer(sender);
        // Wakes waiters after every datagram, probe or not; waiters recheck the count.
        changed.notify_all();
    }
}

void DiscoveryResponder::Impl::answer(const udp::endpoint& to) {
    std::vector<DiscoveryAnswer> current;
    {
        std::lock_guard lock(mutex);
        // A copy, so setAnswers can run meanwhile and no lock is held while sending.
        current = answers;
    }
    for (const auto& a : current) {
        boost::system::error_code ec;
        // A fresh socket per answer, bound to sourceAddress with port 0, so each reply leaves from
        // that answer's address.
        udp::socket out(ioc);
        out.open(udp::v4(), ec);
        if (!ec)
            out.bind(udp::endpoint(net::ip::make_address_v4(a.sourceAddress), 0), ec);
        // Sends the payload repeat times and stops at the first error. The error is logged and the
        // remaining answers are still tried.
        for (int i = 0; !ec && i < a.repeat; ++i) {
            out.send_to(net::buffer(a.payload), to, 0, ec);
        }
        if (ec)
            std::cerr << "workstation double: discovery answer failed: " << ec.message() << std::endl;
    }
}

DiscoveryResponder::DiscoveryResponder(std::string bindAddress, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
    impl_->bindAddress = std::move(bindAddress);
    impl_->requestedPort = port;
}

DiscoveryResponder::~DiscoveryResponder() {
    stop();
}

void DiscoveryResponder::start() {
    if (impl_->running)
        return;
    impl_->socket.emplace(impl_->ioc);
    const udp::endpoint endpoint(net::ip::make_address_v4(impl_->bindAddress), impl_->requestedPort);
    impl_->socket->open(endpoint.protocol());
    impl_->socket->set_option(net::socket_base::reuse_address(true));
    impl_->socket->bind(endpoint);
    impl_->port = impl_->socket->local_endpoint().port();
    net::co_spawn(impl_->ioc, impl_->serve(), net::detached);
    // Answers are sent from sockets opened on the loop thread; it joins the caller's network namespace
    // so a test running in a namespace of its own gets its answers there.
    const int netns = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // The thread joins the caller's network namespace before running the loop.
    impl_->thread = std::thread([impl = impl_.get(), netns] {
        if (netns >= 0) {
            (void)::setns(netns, CLONE_NEWNET);
            ::close(netns);
        }
        impl->ioc.run();
    });
    impl_->running = true;
}

void DiscoveryResponder::stop() {
    if (!impl_->running)
        return;
    impl_->running = false;
    // The close runs on the loop thread; the pending receive then fails on a closed socket, and
    // serve returns.
    net::post(impl_->ioc, [impl = impl_.get()] {
        boost::system::error_code ignored;
        impl->socket->close(ignored);
    });
    stopLoopThread(impl_->ioc, impl_->thread);
    // Released only after the loop thread has stopped.
    impl_->socket.reset();
}

std::uint16_t DiscoveryResponder::port() const {
    return impl_->port;
}

DiscoveryAnswer DiscoveryResponder::answerFor(std::uint16_t wsPort, std::string sourceAddress) {
    // The port goes out low byte first: 8080 (0x1F90) gives bytes 0x90, 0x1F. The answer is sent
    // once.
    return {std::move(sourceAddress),
            {static_cast<std::uint8_t>(wsPort & 0xFF), static_cast<std::uint8_t>(wsPort >> 8)},
            1};
}

DiscoveryAnswer DiscoveryResponder::answerFor(std::uint16_t wsPort, std::uint8_t thirdByte,
                                              std::string sourceAddress) {
    auto answer = answerFor(wsPort, std::move(sourceAddress));
    answer.payload.push_back(thirdByte);
    return answer;
}

void DiscoveryResponder::setAnswers(std::vector<DiscoveryAnswer> answers) {
    std::lock_guard lock(impl_->mutex);
    impl_->answers = std::move(answers);
}

std::size_t DiscoveryResponder::probesReceived() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->probes;
}

std::size_t DiscoveryResponder::otherDatagramsReceived() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->others;
}

bool DiscoveryResponder::waitForProbes(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Returns false if the timeout passes before probes reaches count.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->probes >= count; });
}
