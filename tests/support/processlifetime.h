// How the stand-in processes (workstation-double, bench-standin) end: when the standard input of their
// parent closes, or at a time limit, so that one left behind by a crashed run stops by itself.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>

inline void waitForStdinCloseOrDeadline(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[256];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 200);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            return;
    }
}
