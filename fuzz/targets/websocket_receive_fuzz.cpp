// The plain transport's WebSocket receive loop, fed by a peer on 127.0.0.1 in this process: the peer
// accepts the connection, answers the upgrade with a valid 101 and then writes the input as the server's
// byte stream, in up to four writes, and resets the connection. Every input is one whole connection.
//
// Input: 8 bytes of options, then the stream.
//   [0] bit 0: a small message limit ([1] + 1 bytes) instead of one above the transport's read chunk
//       bits 1-2: how many split points follow (0-3)
//       bit 3: the first piece goes out in the same write as the 101
//   [2..7] three split points, 16 bits little-endian each, taken modulo the stream's size
// Each piece is read by the transport before the next is written, so frames straddle reads as the
// offsets say.
//
// Checks: the transport hands on exactly the messages a plain reading of the stream finds before its
// first protocol error or close frame (so every text is valid UTF-8 and every message within the limit);
// it keeps reading, and reports CONNECTED then DISCONNECTED within a bounded time after the peer closed;
// no exception escapes; the session's threads are joined before the next input.
#include "fuzzsupport.h"

#include "varnel_link_json/link_ll_session.h"

#include <boost/beast/websocket/detail/hybi13.hpp>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far beyond what one input takes; reaching it is a finding (the transport is stuck).
constexpr auto BOUND = 5s;
// Above the transport's read chunk, so that a large frame is read straight into its message.
constexpr std::size_t LARGE_LIMIT = std::size_t{1} << 20;
constexpr std::size_t OPTION_BYTES = 8;

struct Message {
    bool binary;
    std::string payload;
    friend bool operator==(const Message&, const Message&) = default;
};

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// The messages a client must hand on from `stream`: whole messages up to the first protocol error, a
// message over `limit`, a close frame, or the end of the bytes.
std::vector<Message> expectedMessages(std::string_view stream, std::size_t limit) {
    std::vector<Message> out;
    std::string message;
    bool inMessage = false, binary = false;
    std::size_t at = 0;
    for (;;) {
        if (stream.size() - at < 2)
            return out;
        const auto first = static_cast<unsigned char>(stream[at]);
        const auto second = static_cast<unsigned char>(stream[at + 1]);
        const bool fin = first & 0x80;
        const unsigned opcode = first & 0x0F;
        const bool control = opcode >= 8;
        if ((first & 0x70) || (second & 0x80) || (opcode > 2 && opcode < 8) || opcode > 10)
            return out;
        std::uint64_t size = second & 0x7F;
        std::size_t header = 2;
        if (control && (!fin || size > 125))
            return out;
        if (size >= 126) {
            const std::size_t extra = size == 126 ? 2 : 8;
            if (stream.size() - at < 2 + extra)
                return out;
            size = 0;
            for (std::size_t k = 0; k < extra; ++k)
                size = size << 8 | static_cast<unsigned char>(stream[at + 2 + k]);
            if (extra == 2 ? size < 126 : (size <= 0xFFFF || size >> 63))
                return out;
            header += extra;
        }
        if (!control) {
            if ((opcode == 0) != inMessage || size > limit - message.size())
                return out;
        }
        if (stream.size() - at - header < size)
            return out;
        const std::string_view payload = stream.substr(at + header, size);
        at += header + size;
        if (opcode == 8) {
            return out;
        } else if (!control) {
            if (!inMessage) {
                inMessage = true;
                binary = opcode == 2;
            }
            message.append(payload);
            if (fin) {
                if (!binary && !isValidUtf8(message))
                    return out;
                out.push_back({binary, std::exchange(message, {})});
                inMessage = false;
            }
        }
    }
}

int checked(int result) {
    FUZZ_CHECK(result >= 0);
    return result;
}

// libFuzzer's timeout alarm interrupts whatever call this thread is blocked in: an interrupted call is
// resumed, not taken for a silent peer.
bool waitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready >= 0 || errno != EINTR)
            return ready == 1;
    }
}

// The transport's own descriptor of the connection `peer` accepted: the one whose local address is the
// peer's remote one. Lets the peer see when the transport has read everything written so far.
int transportDescriptor(int peer) {
    sockaddr_in remote{}, local{};
    socklen_t length = sizeof remote;
    checked(::getpeername(peer, reinterpret_cast<sockaddr*>(&remote), &length));
    for (int fd = 3; fd < 4096; ++fd) {
        length = sizeof local;
        if (fd != peer && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            local.sin_family == AF_INET && local.sin_port == remote.sin_port &&
            local.sin_addr.s_addr == remote.sin_addr.s_addr)
            return fd;
    }
    return -1;
}

class Listener {
public:
    Listener() {
        fd_ = checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        checked(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address));
        checked(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length));
        checked(::listen(fd_, 4));
        port_ = ntohs(address.sin_port);
    }
    // The transport's connection; one another process made is dropped.
    int accept(std::future<VarnelLinkServiceStatusEnum>& attempt) {
        const auto deadline = Clock::now() + BOUND;
        for (;;) {
            if (attempt.wait_for(0s) == std::future_status::ready) {
                std::fprintf(stderr, "connection attempt ended unaccepted: status %d\n",
                             static_cast<int>(attempt.get()));
                std::abort();
            }
            FUZZ_CHECK(Clock::now() < deadline); // the transport never connected
            if (!waitReadable(fd_, std::min(deadline, Clock::now() + 10ms)))
                continue;
            const int fd = checked(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
            if (transportDescriptor(fd) < 0) {
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Waits until what the peer wrote has left its socket and been read by the transport (or the transport's
// socket is gone). Unsent rather than unacknowledged bytes: the loopback delivers at once, while its
// acknowledgements may be delayed by tens of milliseconds.
void waitUntilRead(int peer, int transport) {
    const auto deadline = Clock::now() + BOUND;
    for (;;) {
        int unsent = 0, unread = 0;
        if (::ioctl(peer, SIOCOUTQNSD, &unsent) != 0 || transport < 0 ||
            ::ioctl(transport, FIONREAD, &unread) != 0)
            return;
        if (unsent == 0 && unread == 0)
            return;
        FUZZ_CHECK(Clock::now() < deadline); // the transport stopped reading
        std::this_thread::yield();
    }
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads the upgrade request and returns its Sec-WebSocket-Key.
std::string readUpgradeKey(int fd) {
    std::string request;
    const auto deadline = Clock::now() + BOUND;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!waitReadable(fd, deadline)) {
            std::fprintf(stderr, "no upgrade request within the bound; got %zu bytes\n", request.size());
            std::abort();
        }
        char buffer[2048];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        FUZZ_CHECK(n > 0);
        request.append(buffer, static_cast<std::size_t>(n));
    }
    constexpr std::string_view name = "\r\nsec-websocket-key:";
    std::string lower = request;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
    const std::size_t at = lower.find(name);
    FUZZ_CHECK(at != std::string::npos);
    std::size_t begin = at + name.size();
    while (request[begin] == ' ')
        ++begin;
    return request.substr(begin, request.find("\r\n", begin) - begin);
}

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Message> messages;
    std::vector<VarnelLinkConnectionStatusEnum> statuses;
};

std::size_t runningThreads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Whether the threads of this process are back to `baseline`. A joined thread may still be listed for a
// moment while the kernel finishes it, so the count is given the bound to come down.
bool threadsBackTo(std::size_t baseline) {
    const auto deadline = Clock::now() + BOUND;
    while (runningThreads() > baseline) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLibraryDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, OPTION_BYTES> options{};
    std::copy_n(data, std::min(size, OPTION_BYTES), options.begin());
    const std::string_view stream = size > OPTION_BYTES
                                        ? fuzz_support::asText(data + OPTION_BYTES, size - OPTION_BYTES)
                                        : std::string_view{};
    const std::size_t limit = (options[0] & 1) ? std::size_t{options[1]} + 1 : LARGE_LIMIT;
    std::vector<std::size_t> cuts{0};
    for (unsigned k = 0; k < ((options[0] >> 1) & 3u); ++k) {
        const std::size_t at =
            stream.empty() ? 0 : (options[2 + 2 * k] | options[3 + 2 * k] << 8) % stream.size();
        cuts.push_back(at);
    }
    cuts.push_back(stream.size());
    std::sort(cuts.begin(), cuts.end());
    const bool firstWithUpgrade = options[0] & 8;

    LinkLlSessionTuning tuning;
    tuning.maxIncomingMessageBytes = limit;
    setLinkLlSessionTuning(tuning);

    // Before the first session: the fuzzer's own threads only.
    static const std::size_t baselineThreads = runningThreads();
    Recorder recorder;
    // A listener of its own for every input: a connection another process made to its port (a test that
    // took it for a closed one) goes with it instead of waiting in the queue for a later input.
    Listener listener;
    auto factory = makeLinkLlSessionFactory("127.0.0.1", std::to_string(listener.port()),
                                            VarnelLinkConnectionFlags::NONE, "", "");
    AbstractLinkLlSession* session = factory->createSession();
    const auto record = [&recorder](bool binary) {
        return [&recorder, binary](std::string&& payload) {
            std::lock_guard lock(recorder.mutex);
            recorder.messages.push_back({binary, std::move(payload)});
        };
    };
    session->setReceiveHandler(record(false));
    session->setReceiveBinaryHandler(record(true));
    session->setConnectionStatusCallback([&recorder](VarnelLinkConnectionStatusEnum status) {
        std::lock_guard lock(recorder.mutex);
        recorder.statuses.push_back(status);
        recorder.changed.notify_all();
    });

    try {
        auto connected = session->asyncConnect();
        const int peer = listener.accept(connected);
        const std::string key = readUpgradeKey(peer);
        boost::beast::websocket::detail::sec_ws_accept_type accept;
        boost::beast::websocket::detail::make_sec_ws_accept(accept, key);
        std::string answer =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            std::string(accept.data(), accept.size()) + "\r\n\r\n";
        std::size_t piece = 0;
        if (firstWithUpgrade) {
            answer.append(stream.substr(0, cuts[1]));
            piece = 1;
        }
        FUZZ_CHECK(sendAll(peer, answer));
        FUZZ_CHECK(connected.get() == VarnelLinkServiceStatusEnum::SERVICE_RUNNING);
        const int transport = transportDescriptor(peer);
        for (; piece + 1 < cuts.size(); ++piece) {
            waitUntilRead(peer, transport);
            if (!sendAll(peer, stream.substr(cuts[piece], cuts[piece + 1] - cuts[piece])))
                break;
        }
        // The peer ends with a reset once the transport has read everything: an orderly close would leave
        // the peer's side in TIME_WAIT, and thousands of inputs a minute would use up the loopback's ports.
        waitUntilRead(peer, transport);
        const linger reset{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(peer);
        {
            std::unique_lock lock(recorder.mutex);
            FUZZ_CHECK(recorder.changed.wait_for(lock, BOUND, [&] { return recorder.statuses.size() >= 2; }));
        }
        session->disconnect();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception escaped: %s\n", e.what());
        std::abort();
    }
    factory->disposeSession(session);
    FUZZ_CHECK(threadsBackTo(baselineThreads));

    using Status = VarnelLinkConnectionStatusEnum;
    FUZZ_CHECK((recorder.statuses == std::vector<Status>{Status::CONNECTED, Status::DISCONNECTED}));
    for (const Message& m : recorder.messages) {
        FUZZ_CHECK(m.payload.size() <= limit);
        FUZZ_CHECK(m.binary || isValidUtf8(m.payload));
    }
    FUZZ_CHECK(recorder.messages == expectedMessages(stream, limit));
    return 0;
}
