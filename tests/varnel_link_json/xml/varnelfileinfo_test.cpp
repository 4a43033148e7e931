/*
 * Tests the file info block and the version rules. fileVersionFromText turns version text into a
 * number. The block is written through XmlSerializer and read with buildFromXmlElement, and it
 * must come back equal both from the in-memory element and after printing and parsing.
 * XmlFormatVersion accepts only versions 1 to 4 and reports others with a
 * FILE_VERSION_NOT_SUPPORTED error.
 */
#include "varnel_link_json/xml/xmlformatversion.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// A parse failure is only recorded through EXPECT, and the block is still built from the
// document's root.
VXml::VarnelFileInfo readBlock(const char* xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    return VXml::VarnelFileInfo::buildFromXmlElement(document.RootElement());
}

} // namespace

TEST(FileInfo, VersionTextsReadAsRoundedPositiveNumbers) {
    struct Case {
        const char* text;
        std::uint64_t version;
    };
    // Fractions round to the nearest whole number: "2.5" gives 3 and "0.4" gives 0. Any leading
    // sign or space gives 0. Trailing text after digits is ignored, so "3abc" gives 3. Empty,
    // non-numeric and "nan" texts give 0, and so does "1e400", while "inf" gives the maximum.
    const Case cases[] = {{"1", 1},
                          {"4.0", 4},
                          {"2.5", 3},
                          {"0.4", 0},
                          {"-3", 0},
                          {"+4", 0},
                          {" 4", 0},
                          {"3abc", 3},
                          {"", 0},
                          {"abc", 0},
                          {"nan", 0},
                          {"1e400", 0},
                          // Beyond 64 bits the value is clamped instead of converted (undefined).
                          {"inf", MAX},
                          {"1e30", MAX},
                          {"18446744073709551616", MAX}};
    for (const Case& c : cases) {
        EXPECT_EQ(VXml::VarnelFileInfo::fileVersionFromText(c.text), c.version) << "'" << c.text << "'";
    }
    // A null text gives 0, not a crash.
    EXPECT_EQ(VXml::VarnelFileInfo::fileVersionFromText(nullptr), 0u);
}

TEST(FileInfo, WrittenBlockReadsBackEqual) {
    VXml::VarnelFileInfo info;
    info.type = "dataset";
    info.file_version = 4;
    info.creation_timestamp = "2025-03-07T14:05:09.250000";
    info.generator = "lab <script> & co";
    info.generator_version = "1.2";
    info.comment = "";
    tinyxml2::XMLDocument document;
    // document must be set before acceptSerializer, because the result element is created from it.
    // The result is not yet attached, so the test inserts it into the document before reading.
    VXml::XmlSerializer serializer;
    serializer.document = &document;
    info.acceptSerializer(serializer);
    ASSERT_NE(serializer.result, nullptr);
    document.InsertEndChild(serializer.result);
    EXPECT_EQ(VXml::VarnelFileInfo::buildFromXmlElement(document.RootElement()), info);

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // Reading again after printing checks that the markup characters in generator and the empty
    // comment survive escaping and parsing.
    const VXml::VarnelFileInfo reread = readBlock(printer.CStr());
    EXPECT_EQ(reread, info);
}

TEST(FileInfo, MissingChildrenReadEmpty) {
    // Children can come in any order, and unknown children are ignored. String fields with no
    // element read as empty.
    const auto info = readBlock("<varnel-fileinfo><file-version>2</file-version><type>dataset</type>"
                                "<extra>x</extra></varnel-fileinfo>");
    EXPECT_EQ(info.type, "dataset");
    EXPECT_EQ(info.file_version, 2u);
    EXPECT_EQ(info.comment, "");
    EXPECT_EQ(info.generator, "");
    // A block with no file-version reads as INVALID_FILE_VERSION.
    EXPECT_EQ(readBlock("<varnel-fileinfo/>").file_version, VXml::VarnelFileInfo::INVALID_FILE_VERSION);
}

TEST(FileInfo, OnlyVersionsOneToFourAreSupported) {
    for (std::uint64_t version : {1u, 2u, 3u, 4u}) {
        EXPECT_TRUE(VXml::XmlFormatVersion::isSupported(version));
        // On success checkSupported returns the version itself.
        EXPECT_EQ(VXml::XmlFormatVersion::checkSupported(version, "x").value(), version);
    }
    for (std::uint64_t version : {std::uint64_t{0}, std::uint64_t{5}, MAX}) {
        EXPECT_FALSE(VXml::XmlFormatVersion::isSupported(version));
        const auto checked = VXml::XmlFormatVersion::checkSupported(version, "<memory>");
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().code, ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED);
        // On failure the error holds three parameters: the source name that was passed in, the
        // rejected version, and the text "1..4".
        const auto& parameters = checked.error().message_parameters;
        ASSERT_EQ(parameters.size(), 3u);
        EXPECT_EQ(std::get<std::string>(parameters[0]), "<memory>");
        EXPECT_EQ(std::get<std::uint64_t>(parameters[1]), version);
        EXPECT_EQ(std::get<std::string>(parameters[2]), "1..4");
    }
}
