// The base64 decoder of the payloads inside JSON: strict by default, line breaks and missing padding only
// when asked.

#include "json_common/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

TEST(Base64, DecodedSizeFollowsPadding) {
    EXPECT_EQ(decodedBase64Size(""), 0u);
    EXPECT_EQ(decodedBase64Size("QQ=="), 1u);
    EXPECT_EQ(decodedBase64Size("QUI="), 2u);
    EXPECT_EQ(decodedBase64Size("QUJD"), 3u);
    EXPECT_EQ(decodedBase64Size("QUJDRA=="), 4u);
    EXPECT_FALSE(decodedBase64Size("QUJDR").has_value());
}

TEST(Base64, DecodesStandardAlphabet) {
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"", {}},
        {"QQ==", {'A'}},
        {"QUI=", {'A', 'B'}},
        {"QUJD", {'A', 'B', 'C'}},
        {"+/8A", {0xFB, 0xFF, 0x00}},
        {"AAECAwQFBgcICQ==", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeBase64(text), bytes);
    }
}

TEST(Base64, RefusesAnythingButStrictText) {
    const std::string refused[] = {
        "QUJDR",                      // length
        "QQ==QUJD",                   // padding before the end
        "Q===",                       // padding in the second place
        "QU=D",                       // data after padding
        "QU J",                       // white space
        "QUJ-",                       // URL-safe alphabet
        "QUJ\n",                      // line break
        std::string("QU\xC3\x84", 4), // bytes above 0x7F must not index below the table
        std::string("QU\0J", 4),
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeBase64(text), std::runtime_error);
    }
}

TEST(Base64, LineBreaksAndBlanksAreSkippedOnlyWhenAsked) {
    EXPECT_EQ(decodeBase64("QUJD\r\nREVG", Base64Breaks::Skip),
              (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F'}));
    EXPECT_EQ(decodeBase64(" QU\tJD\n", Base64Breaks::Skip), (std::vector<std::uint8_t>{'A', 'B', 'C'}));
    EXPECT_THROW(decodeBase64("QUJD\r\nREVG"), std::runtime_error);
    for (const char* foreign : {"QUJD-REVG", "QUJD_REVG", "QU=D", "QUJ"})
        EXPECT_THROW(decodeBase64(foreign, Base64Breaks::Skip), std::runtime_error) << foreign;

    // Optional padding completes a last group of two or three characters, never a broken one.
    const auto optional = [](const char* text) {
        return decodeBase64(text, Base64Breaks::Skip, Base64Padding::Optional);
    };
    EXPECT_EQ(optional("QUJDRA"), (std::vector<std::uint8_t>{'A', 'B', 'C', 'D'}));
    EXPECT_EQ(optional("QUJDREU\n"), (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E'}));
    EXPECT_EQ(optional("QUJDRA=="), optional("QUJDRA"));
    for (const char* broken : {"QUJDR", "QUJDRA=", "QUJD=A", "QUJDRA-"})
        EXPECT_THROW(optional(broken), std::runtime_error) << broken;
}
