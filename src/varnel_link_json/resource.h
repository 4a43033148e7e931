#pragma once
// Handle of one file stored on the workstation: the fields of ResourceInfo plus accessors. The type
// also selects the request path of every resource operation. Depends on resourceinfo.h.

#include "json_common/resources/resourceinfo.h"

#include <cstdint>
#include <string>

class Resource : public ResourceInfo {
public:
    // Raw bytes per append or read request; a multiple of 3, so full chunks encode without padding.
    static constexpr std::uint64_t DATA_CHUNK_SIZE_LIMIT = 0x60000;

    // The empty handle: names no resource.
    Resource() = default;
    explicit Resource(ResourceInfo&& info) : ResourceInfo(std::move(info)) {}
    Resource(std::string resource_id, ResourceTypeEnum type) {
        this->resource_id = std::move(resource_id);
        this->type = type;
    }

    const std::string& getId() const { return resource_id; }
    ResourceTypeEnum getType() const { return type; }
    const std::string& getName() const { return name; }
    const std::string& getCreationDate() const { return created; }
    const std::string& getLastUpdatedDate() const { return updated; }
    std::uint64_t getSize() const { return size; }
    bool isValid() const { return !resource_id.empty(); }
};
