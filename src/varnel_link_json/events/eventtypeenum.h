/*
 * Maps each event kind to its wire text through one table that both lookups scan in order. Adding
 * a kind means a new enumerator, a new table row and a larger declared array size. A size larger
 * than the rows would fill the rest with UNKNOWN and an empty text.
 */
#pragma once
// Kinds of events the workstation sends, with their wire texts (the enumerator names).
// Depends on the standard library only.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// The values are fixed explicitly, and UNKNOWN is 0, so a value-initialised EventTypeEnum reads as
// UNKNOWN.
enum class EventTypeEnum : std::uint32_t {
    UNKNOWN = 0,
    JOB_STATUS_UPDATE = 1,
    MESSAGE_FROM_JOB = 2,
    MESSAGE_FROM_SERVER = 3,
    JOB_DONE = 4,
    LIVE_DATA_HEADER = 5,
    LIVE_DATA_HEADER_EIS = 6,
    LIVE_DATA_ROWS = 7,
    LIVE_DATA_ROW_EIS = 8,
    LIVE_DATA_WAVES = 9,
    LIVE_DATA_FINISHED = 10,
};

// If a text appeared twice, eventTypeFromName would return the first matching row.
inline constexpr std::array<std::pair<EventTypeEnum, std::string_view>, 11> EVENT_TYPE_NAMES{{
    {EventTypeEnum::UNKNOWN, "UNKNOWN"},
    {EventTypeEnum::JOB_STATUS_UPDATE, "JOB_STATUS_UPDATE"},
    {EventTypeEnum::MESSAGE_FROM_JOB, "MESSAGE_FROM_JOB"},
    {EventTypeEnum::MESSAGE_FROM_SERVER, "MESSAGE_FROM_SERVER"},
    {EventTypeEnum::JOB_DONE, "JOB_DONE"},
    {EventTypeEnum::LIVE_DATA_HEADER, "LIVE_DATA_HEADER"},
    {EventTypeEnum::LIVE_DATA_HEADER_EIS, "LIVE_DATA_HEADER_EIS"},
    {EventTypeEnum::LIVE_DATA_ROWS, "LIVE_DATA_ROWS"},
    {EventTypeEnum::LIVE_DATA_ROW_EIS, "LIVE_DATA_ROW_EIS"},
    {EventTypeEnum::LIVE_DATA_WAVES, "LIVE_DATA_WAVES"},
    {EventTypeEnum::LIVE_DATA_FINISHED, "LIVE_DATA_FINISHED"},
}};

// Exact, case-sensitive comparison; an unknown text has no type.
constexpr std::optional<EventTypeEnum> eventTypeFromName(std::string_view name) {
    // A linear scan over the rows: "JOB_DONE" stops at the fifth row and returns JOB_DONE, while
    // "job_done" matches nothing and gives nullopt.
    for (const auto& [type, text] : EVENT_TYPE_NAMES) {
        if (text == name) {
            return type;
        }
    }
    return std::nullopt;
}

// Gives nullopt only for a value cast from a number outside 0 to 10, such as
// static_cast<EventTypeEnum>(42).
constexpr std::optional<std::string_view> eventTypeName(EventTypeEnum type) {
    for (const auto& [value, text] : EVENT_TYPE_NAMES) {
        if (value == type) {
            return text;
        }
    }
    return std::nullopt;
}
