/*
 * Tests the Python version check: the table shows a version string is accepted only when it starts
 * with 3.12 and no digit follows, and the mismatch message quotes the rejected string.
 */
#include "pythonversioncheck.h"

#include <gtest/gtest.h>

TEST(PythonVersionCheck, AcceptsOnlyTheCompiledMinorVersion) {
    struct Case {
        const char* version;
        bool accepted;
    };
    // Rejecting 3.120 and 3.1 shows a bare prefix match is not enough, while suffixes such as rc1
    // or build details pass.
    const Case cases[] = {
        {"3.12", true},    {"3.12.1 (main, Dec 14 2026, 10:00:00) [GCC 12.2.0]", true},
        {"3.12+", true},   {"3.12.0rc1", true},
        {"3.120", false},  {"3.13.0", false},
        {"3.1", false},    {"", false},
        {"2.12.1", false},
    };
    for (const auto& c : cases) {
        // Streaming the version names the failing case.
        EXPECT_EQ(varnel_py::isCompatiblePythonVersion(c.version), c.accepted) << c.version;
    }
}

TEST(PythonVersionCheck, MismatchTextNamesBothVersions) {
    EXPECT_EQ(varnel_py::pythonVersionMismatchText("3.13.0 (main)"),
              "Python version mismatch: module was compiled for Python 3.12, but the interpreter version is "
              "incompatible: 3.13.0 (main).");
}
