#pragma once
// Levels of the log messages that jobs and the workstation send as events. Standard library only.

#include <cstdint>
#include <string_view>

enum class LogSeverityEnum : std::uint32_t {
    DEBUG = 0,
    MESSAGE = 1,
    WARNING = 2,
    CRITICAL_ERROR = 3,
};

// Exact comparison; an unknown level reads as DEBUG rather than dropping the message.
constexpr LogSeverityEnum logSeverityFromName(std::string_view name) {
    if (name == "MESSAGE") {
        return LogSeverityEnum::MESSAGE;
    }
    if (name == "WARNING") {
        return LogSeverityEnum::WARNING;
    }
    if (name == "CRITICAL_ERROR") {
        return LogSeverityEnum::CRITICAL_ERROR;
    }
    return LogSeverityEnum::DEBUG;
}

constexpr std::string_view logSeverityName(LogSeverityEnum severity) {
    switch (severity) {
    case LogSeverityEnum::MESSAGE:
        return "MESSAGE";
    case LogSeverityEnum::WARNING:
        return "WARNING";
    case LogSeverityEnum::CRITICAL_ERROR:
        return "CRITICAL_ERROR";
    case LogSeverityEnum::DEBUG:
        break;
    }
    return "DEBUG";
}
