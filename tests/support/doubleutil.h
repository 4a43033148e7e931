// Small helpers shared by the servers of the workstation double (internal to tests/support).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

inline std::optional<std::string> findHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                                             std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoreCase(key, name))
            return value;
    }
    return std::nullopt;
}

// Runs the loop on a thread of its own; a throwing handler is reported and the loop goes on.
inline std::thread startLoopThread(boost::asio::io_context& ioc) {
    return std::thread([&ioc] {
        for (;;) {
            try {
                ioc.run();
                return;
            } catch (const std::exception& e) {
                std::cerr << "workstation double: loop handler threw: " << e.what() << std::endl;
            }
        }
    });
}

// Lets the loop finish its closing work (bounded), then stops it and joins its thread.
inline void stopLoopThread(boost::asio::io_context& ioc, std::thread& thread) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ioc.stopped() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ioc.stop();
    if (thread.joinable())
        thread.join();
}

// Binds and listens on 127.0.0.1 with an ephemeral port; returns the port.
inline std::uint16_t listenOnLoopback(boost::asio::ip::tcp::acceptor& acceptor) {
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor.local_endpoint().port();
}

// Header fields of a Beast message as (name, value) pairs in their order.
template <class Message> std::vector<std::pair<std::string, std::string>> headerList(const Message& message) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& field : message)
        headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return headers;
}

// Asks a test's handler for an answer; a throwing handler must not take the double down.
template <class Answer, class Handler, class Record>
Answer askHandler(const Handler& handler, const Record& record, Answer fallback, Answer onThrow) {
    if (!handler)
        return fallback;
    try {
        return handler(record);
    } catch (const std::exception& e) {
        std::cerr << "workstation double: handler threw: " << e.what() << std::endl;
        return onThrow;
    }
}

// Reads and discards until the peer or stop() ends the connection.
template <class Stream> boost::asio::awaitable<void> holdOpen(Stream& stream) {
    std::array<char, 4096> sink{};
    for (;;) {
        auto [ec, n] = co_await stream.async_read_some(boost::asio::buffer(sink),
                                                       boost::asio::as_tuple(boost::asio::use_awaitable));
        if (ec)
            co_return;
    }
}

// The listening half of a TCP test server: an acceptor on 127.0.0.1 and one loop thread that hands every
// accepted socket to a serve coroutine. Servers derive their state from it.
struct LoopbackTcpServer {
    boost::asio::io_context ioc{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor;
    std::thread thread;
    std::uint16_t port = 0;
    bool running = false;

    // serve(tcp::socket) -> awaitable<void>, run on the loop thread; onAccept() before each. No effect
    // while running.
    template <class Serve, class OnAccept> void startServing(Serve serve, OnAccept onAccept) {
        if (running)
            return;
        acceptor.emplace(ioc);
        port = listenOnLoopback(*acceptor);
        work.emplace(ioc.get_executor());
        boost::asio::co_spawn(ioc, acceptLoop(std::move(serve), std::move(onAccept)), boost::asio::detached);
        thread = startLoopThread(ioc);
        running = true;
    }

    // Closes the acceptor and, on the loop thread, the live connections through closeLive(); then lets
    // the loop finish its closing work and joins it. False when it was not running.
    template <class CloseLive> bool stopServing(CloseLive closeLive) {
        if (!running)
            return false;
        running = false;
        boost::asio::post(ioc, [this, closeLive = std::move(closeLive)] {
            boost::system::error_code ignored;
            acceptor->close(ignored);
            closeLive();
        });
        work.reset();
        stopLoopThread(ioc, thread);
        acceptor.reset();
        return true;
    }

private:
    template <class Serve, class OnAccept>
    boost::asio::awaitable<void> acceptLoop(Serve serve, OnAccept onAccept) {
        for (;;) {
            auto [ec, socket] =
                co_await acceptor->async_accept(boost::asio::as_tuple(boost::asio::use_awaitable));
            if (ec) {
                if (!acceptor->is_open())
                    co_return;
                continue;
            }
            onAccept();
            boost::asio::co_spawn(ioc, serve(std::move(socket)), boost::asio::detached);
        }
    }
};
