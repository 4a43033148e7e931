#pragma once
// How the workstation's job queue is stopped. Standard library only.

#include <cstdint>

enum class QueueStopModeEnum : std::uint32_t {
    QUEUE_STOP_MODE_FLUSH = 0,
    QUEUE_STOP_MODE_CONTINUE = 1,
};
