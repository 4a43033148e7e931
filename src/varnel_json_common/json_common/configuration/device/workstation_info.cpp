/*
 * Translates workstation modes to their wire texts and back; both directions look up the same
 * four-entry table through nameInTable and valueInTable.
 */
#include "json_common/configuration/device/workstation_info.h"

#include "json_common/name_table.h"

#include <array>
#include <utility>

namespace {

// A mode missing from this table has no name, and a name missing from it has no mode.
constexpr std::array<std::pair<WorkstationModeEnum, std::string_view>, 4> MODE_NAMES{{
    {WorkstationModeEnum::NORMAL, "NORMAL"},
    {WorkstationModeEnum::RECOVERY, "RECOVERY"},
    {WorkstationModeEnum::FAILSAFE, "FAILSAFE"},
    {WorkstationModeEnum::EMULATION, "EMULATION"},
}};

} // namespace

std::optional<std::string_view> workstationModeName(WorkstationModeEnum mode) {
    return nameInTable(MODE_NAMES, mode);
}

std::optional<WorkstationModeEnum> workstationModeFromName(std::string_view name) {
    return valueInTable(MODE_NAMES, name);
}
