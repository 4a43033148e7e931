#pragma once
// Identity, protocol version and operating mode of a workstation. No dependencies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class WorkstationModeEnum : int {
    NORMAL = 0,
    RECOVERY = 1, // settings can be reset
    FAILSAFE = 2,
    EMULATION = 1000,
};

// Wire texts (the enumerator names); values outside the four have none.
std::optional<std::string_view> workstationModeName(WorkstationModeEnum mode);
std::optional<WorkstationModeEnum> workstationModeFromName(std::string_view name);

struct WorkstationInfo {
    uint64_t protocol_version = 0; // 0 when unknown
    std::string serial_number;
    std::string model_name;
    std::string firmware_version;
    std::string firmware_build_id;
    std::string cpu_card_uuid;
    std::string system_mac;
    std::string system_name;
    WorkstationModeEnum mode = WorkstationModeEnum::NORMAL;

    friend bool operator==(const WorkstationInfo&, const WorkstationInfo&) = default;
};
