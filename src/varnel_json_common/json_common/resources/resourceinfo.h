#pragma once
// Description of a file stored on the workstation (a "resource") and the enumerations that classify it.
// Depends on Boost.JSON's value type only (for the attached header).

#include <boost/json/value.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

enum class ResourceTypeEnum : int {
    UNDEFINED = 0,
    FIRMWARE_UPDATE = 1,
    WAVE = 2,
    CALIB_MESH = 3,
    VARNEL_BINARY = 4,
    DEBUG_INFO = 5,
    JOB_RESULT = 6,
};

enum class ResourceSubTypeEnum : int {
    DEFAULT = 0,
    VARNEL_ISC = 1,
    VARNEL_ISF = 2,
    DATASET_DC = 3,
    DATASET_AC = 4,
};

enum class ResourceCreatorEnum : int {
    CLIENT = 0,
    JOB = 1,
};

// Wire names of the resource types, in value order; Python registers its enumeration from them too.
inline constexpr std::array<std::pair<ResourceTypeEnum, std::string_view>, 7> RESOURCE_TYPE_NAMES{{
    {ResourceTypeEnum::UNDEFINED, "UNDEFINED"},
    {ResourceTypeEnum::FIRMWARE_UPDATE, "FIRMWARE_UPDATE"},
    {ResourceTypeEnum::WAVE, "WAVE"},
    {ResourceTypeEnum::CALIB_MESH, "CALIB_MESH"},
    {ResourceTypeEnum::VARNEL_BINARY, "VARNEL_BINARY"},
    {ResourceTypeEnum::DEBUG_INFO, "DEBUG_INFO"},
    {ResourceTypeEnum::JOB_RESULT, "JOB_RESULT"},
}};

// Wire texts (the enumerator names); values outside the tables have no text.
std::optional<std::string_view> resourceTypeName(ResourceTypeEnum type);
std::optional<ResourceTypeEnum> resourceTypeFromName(std::string_view name);
std::optional<std::string_view> resourceSubTypeName(ResourceSubTypeEnum sub_type);
std::optional<ResourceSubTypeEnum> resourceSubTypeFromName(std::string_view name);
std::optional<std::string_view> resourceCreatorName(ResourceCreatorEnum creator);
std::optional<ResourceCreatorEnum> resourceCreatorFromName(std::string_view name);

struct ResourceInfo {
    std::string resource_id;
    ResourceTypeEnum type = ResourceTypeEnum::UNDEFINED;
    ResourceSubTypeEnum sub_type = ResourceSubTypeEnum::DEFAULT;
    ResourceCreatorEnum created_by = ResourceCreatorEnum::CLIENT;
    std::string job_id;
    std::string name;
    std::string created; // as the workstation writes it, not parsed
    std::string updated; // as the workstation writes it, not parsed
    uint64_t size = 0;
    // Shared between copies; empty when the workstation sent none or null.
    std::shared_ptr<const boost::json::value> header;
};
