/*
 * Reports the release, build and protocol identifiers from constants fixed in this unit.
 */
#include "varnel_link_json/libraryversion.h"

namespace {
constexpr const char* kRelease = "26.40.1";
constexpr const char* kBuildId = "491aaa72";
constexpr std::int64_t kProtocolVersion = 12;
} // namespace

std::string LibraryVersion::getVersion() {
    // Release text, a plus sign, then the build id.
    return std::string(kRelease) + "+" + kBuildId;
}
std::string LibraryVersion::getBuildId() {
    return kBuildId;
}
std::string LibraryVersion::getGitRevision() {
    return "6217d936";
}
std::string LibraryVersion::getBranch() {
    return "HEAD";
}
std::string LibraryVersion::getProtocolVersionString() {
    return std::to_string(kProtocolVersion);
}
// Same number that getProtocolVersionString renders as decimal text.
std::int64_t LibraryVersion::getProtocolVersion() {
    return kProtocolVersion;
}
