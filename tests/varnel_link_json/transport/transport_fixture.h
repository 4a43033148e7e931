// Shared helpers of the transport tests: fast timing knobs, a session against the double, and a
// recorder of what a session hands to its callbacks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/workstationdouble.h"
#include "varnel_link_json/link_ll_session.h"

using namespace std::chrono_literals;

// Collects messages and status changes on the transport thread; the test thread waits on them.
class SessionRecorder {
public:
    // The callbacks capture this, so the recorder must outlive any callback the session can still
    // run. Each callback locks the mutex, appends, and notifies all waiters.
    void attach(AbstractLinkLlSession& session) {
        session.setReceiveHandler([this](std::string&& text) { add(texts, std::move(text)); });
        session.setReceiveBinaryHandler([this](std::string&& bytes) { add(binaries, std::move(bytes)); });
        // The calling thread of every status change is recorded next to it, so a test can check
        // which thread delivers statuses.
        session.setConnectionStatusCallback([this](VarnelLinkConnectionStatusEnum status) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            statusThreads.push_back(std::this_thread::get_id());
            changed.notify_all();
        });
    }

    // count is a running total of entries received, not the number of new ones. The call returns
    // false if that total is not reached before the timeout.
    bool waitForStatuses(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return statuses.size() >= count; });
    }
    bool waitForTexts(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return texts.size() >= count; });
    }
    bool waitForBinaries(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return binaries.size() >= count; });
    }

    // Returns a copy made under the lock, because the transport thread may append to the member at
    // the same time.
    template <class T> T snapshot(const T& member) {
        std::lock_guard lock(mutex);
        return member;
    }

    // The public containers are written on the transport thread; read them only through snapshot
    // or while holding mutex.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> texts;
    std::vector<std::string> binaries;
    std::vector<VarnelLinkConnectionStatusEnum> statuses;
    std::vector<std::thread::id> statusThreads;

private:
    void add(std::vector<std::string>& into, std::string&& value) {
        std::lock_guard lock(mutex);
        into.push_back(std::move(value));
        changed.notify_all();
    }
};

// Shortens the transport's long waits for one test and restores the defaults afterwards.
class FastTransportTuning {
public:
    // The current tuning is saved before the new one is applied, and the destructor restores it.
    // Nested instances therefore unwind in reverse order.
    explicit FastTransportTuning(LinkLlSessionTuning tuning = fast()) : saved_(getLinkLlSessionTuning()) {
        setLinkLlSessionTuning(tuning);
    }
    ~FastTransportTuning() { setLinkLlSessionTuning(saved_); }

    // Shorter heartbeat, handshake and close-grace times keep timeout paths quick in tests.
    static LinkLlSessionTuning fast() {
        LinkLlSessionTuning tuning;
        tuning.heartbeatTick = 50ms;
        tuning.websocketHandshakeTimeout = 1000ms;
        tuning.closeGracePeriod = 300ms;
        return tuning;
    }

private:
    LinkLlSessionTuning saved_;
};

// Owns a session made by the library's factory and always disconnects and disposes of it.
class SessionHandle {
public:
    // factory_ is declared before session_, so it is initialised first and is ready when
    // createSession is called.
    SessionHandle(std::string host, std::uint16_t port, std::uint32_t flags, std::string user = {},
                  std::string password = {})
        : factory_(makeLinkLlSessionFactory(host, std::to_string(port), flags, user, password)),
          session_(factory_->createSession()) {}
    // Takes the port as text, so a test can pass a port string that is not a plain number.
    SessionHandle(std::string host, std::string port, std::uint32_t flags)
        : factory_(makeLinkLlSessionFactory(host, port, flags, "", "")), session_(factory_->createSession()) {
    }
    // The session pointer belongs to the factory: disconnect first, then return the session to the
    // factory that created it.
    ~SessionHandle() {
        session_->disconnect();
        factory_->disposeSession(session_);
    }
    SessionHandle(const SessionHandle&) = delete;
    SessionHandle& operator=(const SessionHandle&) = delete;

    AbstractLinkLlSession* operator->() const { return session_; }
    AbstractLinkLlSession& operator*() const { return *session_; }

private:
    std::unique_ptr<LinkLlSessionAbstractFactory> factory_;
    AbstractLinkLlSession* session_;
};

// A TCP socket bound to 127.0.0.1 on an ephemeral port; `address` receives where.
inline int bindLoopbackSocket(sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port zero in the zeroed address lets the kernel choose a free port; getsockname then writes
    // the chosen port back into address.
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return fd;
}

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
inline std::uint16_t closedLoopbackPort() {
    sockaddr_in address{};
    ::close(bindLoopbackSocket(address));
    return ntohs(address.sin_port);
}

// A listener on 127.0.0.1 whose accept queue is full, so a further connect never completes.
class FullBacklogListener {
public:
    // A backlog of zero plus one filler connection that is never accepted occupies the accept
    // queue.
    FullBacklogListener() {
        sockaddr_in address{};
        listener_ = bindLoopbackSocket(address);
        ::listen(listener_, 0);
        // The port is read from the address that bindLoopbackSocket filled in, before the filler
        // connects.
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~FullBacklogListener() {
        ::close(filler_);
        ::close(listener_);
    }
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

// Polls every 5 ms until the deadline.
template <class Pred> bool eventually(Pred pred, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // One final check after the deadline, so a condition that becomes true right at the end still
    // counts. A zero timeout makes this the only check.
    return pred();
}
