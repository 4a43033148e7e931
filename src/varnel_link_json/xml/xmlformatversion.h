#pragma once

// The format versions of standalone XML files: every file is written in CURRENT, and files from
// MINIMUM_SUPPORTED to CURRENT are read. Newer files are refused rather than misread.

#include "json_common/logging/errorobject.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace VXml {

struct XmlFormatVersion {
    static constexpr std::uint64_t CURRENT = 4;
    static constexpr std::uint64_t MINIMUM_SUPPORTED = 1;

    static constexpr bool isSupported(std::uint64_t rawVersion) {
        return rawVersion >= MINIMUM_SUPPORTED && rawVersion <= CURRENT;
    }
    // "1..4", for messages.
    static std::string supportedRange();
    // The version, or FILE_VERSION_NOT_SUPPORTED naming the source (a path or "<memory>").
    static std::expected<std::uint64_t, ErrorObject> checkSupported(std::uint64_t rawVersion,
                                                                    std::string_view sourceName);
};

} // namespace VXml
