#pragma once
// The metadata summary of a `.vrb` snapshot; every field keeps its default when the file lacks the key.

#include <cstdint>
#include <string>

struct VrbFileInfo {
    std::uint64_t protocol_version = 0; // "workstation_info"."protocol_version"
    std::string sub_type;               // "DATASET_DC" or "DATASET_AC" for files the importer reads
    std::uint64_t number_of_rows = 0;   // "header"."number_of_rows"
    std::uint64_t size = 0;             // declared payload length in bytes
    std::string name;                   // the resource's name on the workstation

    friend bool operator==(const VrbFileInfo&, const VrbFileInfo&) = default;
};
