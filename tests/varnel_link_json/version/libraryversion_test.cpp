/*
 * Checks that the version string ends in the build id after '+', and that the protocol version
 * reads 12 as text, as a number and from ProtocolVersion::library().
 */
#include "varnel_link_json/libraryversion.h"

#include <gtest/gtest.h>

TEST(LibraryVersion, VersionEndsWithBuildIdAndProtocolIsTwelve) {
    const std::string version = LibraryVersion::getVersion();
    EXPECT_EQ(version, "26.40.1+491aaa72");
    EXPECT_EQ(version.substr(version.find('+') + 1), LibraryVersion::getBuildId());
    EXPECT_EQ(LibraryVersion::getProtocolVersionString(), "12");
    EXPECT_EQ(LibraryVersion::getProtocolVersion(), 12);
    EXPECT_EQ(ProtocolVersion::library(), 12);
}
