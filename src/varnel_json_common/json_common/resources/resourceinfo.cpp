/*
 * Maps the resource sub-type and creator enumerations, and the resource types from the header's
 * table, to their wire names and back.
 */
#include "json_common/resources/resourceinfo.h"

#include "json_common/name_table.h"

#include <array>
#include <utility>

namespace {

// Pairs of enumerator and wire text; lookups go through nameInTable and valueInTable for both
// directions.
template <typename Enum, std::size_t N> using NameTable = std::array<std::pair<Enum, std::string_view>, N>;

// One entry per enumerator, so every defined sub-type has a name; a cast value outside the list
// has none.
constexpr NameTable<ResourceSubTypeEnum, 5> RESOURCE_SUB_TYPE_NAMES{{
    {ResourceSubTypeEnum::DEFAULT, "DEFAULT"},
    {ResourceSubTypeEnum::VARNEL_ISC, "VARNEL_ISC"},
    {ResourceSubTypeEnum::VARNEL_ISF, "VARNEL_ISF"},
    {ResourceSubTypeEnum::DATASET_DC, "DATASET_DC"},
    {ResourceSubTypeEnum::DATASET_AC, "DATASET_AC"},
}};

constexpr NameTable<ResourceCreatorEnum, 2> RESOURCE_CREATOR_NAMES{{
    {ResourceCreatorEnum::CLIENT, "CLIENT"},
    {ResourceCreatorEnum::JOB, "JOB"},
}};

} // namespace

// Each pair of functions reads one table both ways, so adding an enumerator needs only a new table
// entry.
std::optional<std::string_view> resourceTypeName(ResourceTypeEnum type) {
    return nameInTable(RESOURCE_TYPE_NAMES, type);
}
std::optional<ResourceTypeEnum> resourceTypeFromName(std::string_view name) {
    return valueInTable(RESOURCE_TYPE_NAMES, name);
}
std::optional<std::string_view> resourceSubTypeName(ResourceSubTypeEnum sub_type) {
    return nameInTable(RESOURCE_SUB_TYPE_NAMES, sub_type);
}
std::optional<ResourceSubTypeEnum> resourceSubTypeFromName(std::string_view name) {
    return valueInTable(RESOURCE_SUB_TYPE_NAMES, name);
}
std::optional<std::string_view> resourceCreatorName(ResourceCreatorEnum creator) {
    return nameInTable(RESOURCE_CREATOR_NAMES, creator);
}
std::optional<ResourceCreatorEnum> resourceCreatorFromName(std::string_view name) {
    return valueInTable(RESOURCE_CREATOR_NAMES, name);
}
