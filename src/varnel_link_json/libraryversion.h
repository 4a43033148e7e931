#pragma once
// Version of this library build and of the workstation protocol it speaks.

#include <cstdint>
#include <string>

class LibraryVersion {
public:
    static std::string getVersion();
    static std::string getBuildId();
    static std::string getGitRevision();
    static std::string getBranch();
    static std::string getProtocolVersionString();
    static std::int64_t getProtocolVersion();
};

// The protocol version other parts of the library compare against (snapshot files, upgrade header).
class ProtocolVersion {
public:
    static std::int64_t library() { return LibraryVersion::getProtocolVersion(); }
};
