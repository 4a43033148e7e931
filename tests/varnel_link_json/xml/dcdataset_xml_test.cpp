/*
 * Tests writing DC datasets to XML and reading them back. Datasets built by the xml_test helpers
 * are written to text, read again and compared on header columns, tracks, job info and included
 * sections. Elements written by hand with dcElement and rows test the reader on its own. These
 * cover how section lengths add up to the row count, how counts from the file are bounded before
 * use, and how carriage returns, missing parts and ragged columns are handled. Every refusal
 * checked is expected to carry RESOURCE_CONTENT_INVALID.
 */
#include "varnel_link_json/jobs/common/dataset_xml.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/xml/csvparser.h"
#include "xmltestsupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using xml_test::makeDcDataset;
using xml_test::readDataset;
using xml_test::ReadResult;
using xml_test::threeColumns;
using xml_test::writeDataset;
using Tracks = std::vector<std::vector<double>>;

// Special doubles used as track values, to check that they survive the text table.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// dcElement replaces the %s with a length text. Every other attribute is fixed, with empty job
// types and an empty job-info.
const char* SECTION =
    R"(<section type="DC" job-type-short="CV" job-type="cv" length="%s" time-start="0"><job-info/></section>)";

// A hand-written DC element with the given sections' lengths and table text.
std::string dcElement(const std::vector<std::string>& lengths, const std::string& table,
                      const std::string& columns = R"(<column name="t"/><column name="u"/>)") {
    // Adds one section per length, in the order given, so an empty lengths list gives an empty
    // <sections>.
    std::string sections;
    for (const std::string& length : lengths) {
        std::string section = SECTION;
        section.replace(section.find("%s"), 2, length);
        sections += section;
    }
    // The parts come in this order: data-structure, sections, then the table as CDATA inside a csv
    // of type data.
    return "<dataset type=\"DC\"><data-structure>" + columns + "</data-structure><sections>" + sections +
           "</sections><csv type=\"data\"><![CDATA[" + table + "]]></csv></dataset>";
}

// The text starts with a blank line, then a name line "t;u", a unit line "s;V" and an empty third
// header line ";". Then come count rows of "i;-i". For a count of 2 the rows are "0;0" and "1;-1".
std::string rows(int count) {
    std::string text = "\nt;u\ns;V\n;\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + ";" + std::to_string(-i) + "\n";
    return text;
}

} // namespace

// The tracks hold infinity, NaN, negative zero, the smallest subnormal and the largest double. The
// column texts hold a semicolon, a line feed and a CDATA terminator.
TEST(DcDatasetXml, DatasetRoundTripsWithHeaderValuesAndJobInfo) {
    const Tracks tracks = {
        {0, 0.1, 1e-5, 1e20}, {-INF, NaN, -0.0, 1.0 / 3}, {5e-324, 1.7976931348623157e308, 2, 3}};
    auto columns = threeColumns();
    columns[1].dimension = "a;b";
    columns[1].unit = "V\nDC";
    columns[2].urn = "odd]]>urn";
    const auto dataset = makeDcDataset(columns, tracks);
    const std::string xml = writeDataset(*dataset);
    // Names stay as they are in <data-structure>; the table header only shows them cleaned.
    EXPECT_NE(xml.find("name=\"a;b\""), std::string::npos);
    // In the table header the semicolon of "a;b" is written as a comma, so it cannot split the
    // field.
    EXPECT_NE(xml.find("time;a,b;current\n"), std::string::npos);

    const ReadResult read = readDataset(xml);
    ASSERT_NE(read.dc(), nullptr) << (read.error ? read.error->getMessageFormatted() : "");
    // Header columns must come back whole from data-structure, not from the cleaned table header.
    EXPECT_EQ(read.dc()->getHeader().columns, columns);
    EXPECT_EQ(read.dc()->getHeader().measurement_type, "cyclic voltammetry");
    EXPECT_EQ(read.dc()->getHeader().measurement_type_short, "CV");
    xml_test::expectSameTracks(read.dc()->getTracks(), tracks);
    EXPECT_EQ(read.dc()->getJobInfo().job_id, "job-1");
    EXPECT_EQ(read.dc()->getJobInfo().job_meta, dataset->getJobInfo().job_meta);
    // A dataset that was never merged reads back with no included datasets.
    EXPECT_TRUE(read.dc()->getIncludedDatasets().empty());
}

TEST(DcDatasetXml, EdgeShapesRoundTripOrFailAsDocumented) {
    // Columns without rows: one section of length 0 starting at NaN, and empty tracks.
    const auto noRows = makeDcDataset(threeColumns(), Tracks(3));
    const std::string xml = writeDataset(*noRows);
    // With no rows there is no first time value, so the section start is written as nan.
    EXPECT_NE(xml.find("length=\"0\" time-start=\"nan\""), std::string::npos);
    const ReadResult read = readDataset(xml);
    ASSERT_NE(read.dc(), nullptr);
    EXPECT_EQ(read.dc()->getTracks(), Tracks(3));

    // One column without name, unit or urn: its empty header lines must not swallow the first rows.
    const auto bare = makeDcDataset({ColumnHeader("", "", "")}, {{1.5, 2.5}});
    const ReadResult single = readDataset(writeDataset(*bare));
    ASSERT_NE(single.dc(), nullptr);
    EXPECT_EQ(single.dc()->getTracks(), (Tracks{{1.5, 2.5}}));

    // No columns: written, but refused on reading.
    const auto noColumns = makeDcDataset({}, {});
    // Writing accepts zero columns, so the refusal here comes from the reader alone.
    const ReadResult empty = readDataset(writeDataset(*noColumns));
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}

TEST(DcDatasetXml, MergedDatasetKeepsItsSectionsAndAllRows) {
    // first has two rows and second has three. After the append, first holds five rows in two
    // sections.
    auto first = makeDcDataset(threeColumns(), {{0, 1}, {2, 3}, {4, 5}}, "job-a");
    const auto second = makeDcDataset(threeColumns(), {{0, 1, 2}, {6, 7, 8}, {9, 10, 11}}, "job-b");
    ASSERT_TRUE(first->append(*second, 0.5));
    const ReadResult read = readDataset(writeDataset(*first));
    ASSERT_NE(read.dc(), nullptr);
    xml_test::expectSameTracks(read.dc()->getTracks(), first->getTracks());
    ASSERT_EQ(read.dc()->getIncludedDatasets().size(), 2u);
    // Each section keeps its own facts: the first keeps first's two rows and the second keeps
    // second's job id, while the merged dataset keeps first's job id.
    EXPECT_EQ(read.dc()->getIncludedDatasets()[0].num_rows, 2u);
    EXPECT_EQ(read.dc()->getIncludedDatasets()[1].jobInfo.job_id, "job-b");
    EXPECT_EQ(read.dc()->getJobInfo().job_id, "job-a");
}

// Reading succeeds when the table has at least as many rows as the lengths add up to, here 10 + 20
// + 5 = 35. It fails at 34. No sections with no rows, and a single section of length 0, are both
// accepted.
TEST(DcDatasetXml, RowCountIsTheSumOfTheSections) {
    struct Case {
        std::vector<std::string> lengths;
        int tableRows;
        bool ok;
    };
    const Case cases[] = {
        {{"10", "20", "5"}, 35, true},
        {{"10", "20", "5"}, 40, true}, // rows beyond the sections are not read
        {{"10", "20", "5"}, 34, false},
        {{}, 0, true},
        {{"0"}, 3, true},
    };
    for (const Case& c : cases) {
        const ReadResult read = readDataset(dcElement(c.lengths, rows(c.tableRows)));
        EXPECT_EQ(read.dataset != nullptr, c.ok) << c.tableRows;
        // Only successful reads are checked. Their row count must equal the sum of the declared
        // lengths, not the number of table rows.
        if (read.dc() != nullptr) {
            std::uint64_t expected = 0;
            for (const auto& length : c.lengths)
                expected += std::stoull(length);
            EXPECT_EQ(read.dc()->getRowCount(), expected);
        }
    }
}

// Each entry is a list of section lengths, separated by ';', read against a table of only two
// rows. The two 2^63 lengths sum to 2^64.
TEST(DcDatasetXml, CountsAndShapesFromTheFileAreCheckedBeforeUse) {
    const char* const refused[] = {
        // Lengths far beyond the text, or adding up beyond 64 bits: refused without allocating them.
        "18446744073709551615",
        "9223372036854775808;9223372036854775808",
        "100000000000",
    };
    for (const char* lengths : refused) {
        std::vector<std::string> parts;
        std::string all = lengths;
        // Splits on ';'. When no separator is left, end is npos, substr takes the rest of the
        // text, and the loop stops.
        for (std::size_t start = 0;;) {
            const std::size_t end = all.find(';', start);
            parts.push_back(all.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        const ReadResult read = readDataset(dcElement(parts, rows(2)));
        ASSERT_TRUE(read.error) << lengths;
        EXPECT_EQ(read.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    }
    // Fewer header or row fields than declared columns would read as invented zeros.
    const std::string threeDeclared = R"(<column name="t"/><column name="u"/><column name="w"/>)";
    // Three declared columns against a header and rows of only two fields.
    EXPECT_FALSE(readDataset(dcElement({"2"}, rows(2), threeDeclared)).dataset);
    // A row with one field against two declared columns.
    EXPECT_FALSE(readDataset(dcElement({"1"}, "\nt;u\ns;V\n;\n1\n")).dataset);
    // A row with three fields against two declared columns.
    EXPECT_FALSE(readDataset(dcElement({"1"}, "\nt;u\ns;V\n;\n1;2;3\n")).dataset);
}

// A carriage return that reaches the table (written as a character reference) is trimmed from its cell.
// One written raw is a line break to XML, which hands it over as a line feed: the row is then cut in two.
TEST(DcDatasetXml, CarriageReturnsReachTheTableOnlyAsCharacterReferences) {
    // The &#13; references must be in plain element text, so the CDATA wrapper is removed next.
    // Inside CDATA they would stay literal text.
    std::string referenced = dcElement({"1"}, "\nt;u\ns;V\n;\n 2.5&#13;;1e3&#13;\n");
    referenced.replace(referenced.find("<![CDATA["), 9, "");
    referenced.replace(referenced.find("]]>"), 3, "");
    const ReadResult read = readDataset(referenced);
    ASSERT_NE(read.dc(), nullptr) << read.error->getMessageFormatted();
    // The leading space before 2.5 and the carriage returns after the values are trimmed, and 1e3
    // reads as 1000.
    EXPECT_EQ(read.dc()->getTracks(), (Tracks{{2.5}, {1000}}));

    const ReadResult raw = readDataset(dcElement({"1"}, "\nt;u\ns;V\n;\n2.5\r;1e3\n"));
    ASSERT_TRUE(raw.error.has_value());
    EXPECT_EQ(raw.error->getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // A \r\n at the end of a row becomes one line feed, so that row reads normally.
    EXPECT_NE(readDataset(dcElement({"1"}, "\nt;u\ns;V\n;\n2.5;1e3\r\n")).dc(), nullptr);
}

TEST(DcDatasetXml, StructuralFaultsAreContentErrors) {
    // Each case drops or breaks one part of an otherwise valid element. The last two have a
    // lowercase type and a type that is not DC.
    const std::string table = "<csv><![CDATA[" + rows(1) + "]]></csv>";
    const std::string section =
        R"(<sections><section type="DC" job-type-short="" job-type="" length="1" time-start="0"><job-info/></section></sections>)";
    // The second column has no attributes at all. The last check reads it as empty dimension, unit
    // and urn.
    const std::string columns = R"(<data-structure><column name="t"/><column/></data-structure>)";
    const std::string cases[] = {
        "<dataset type=\"DC\">" + section + table + "</dataset>",                  // no data-structure
        "<dataset type=\"DC\"><data-structure/>" + section + table + "</dataset>", // no column
        "<dataset type=\"DC\">" + columns + table + "</dataset>",                  // no sections
        "<dataset type=\"DC\">" + columns + section + "</dataset>",                // no csv
        "<dataset type=\"DC\">" + columns + section + "<csv/></dataset>",          // empty csv
        "<dataset type=\"DC\">" + columns + "<sections><section/></sections>" + table +
            "</dataset>",                                       // bad section
        "<dataset>" + columns + section + table + "</dataset>", // no type
        "<dataset type=\"dc\">" + columns + section + table + "</dataset>",
        "<dataset type=\"EIS\">" + columns + section + table + "</dataset>",
    };
    for (const std::string& xml : cases) {
        const ReadResult read = readDataset(xml);
        ASSERT_TRUE(read.error) << xml;
        EXPECT_EQ(read.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID) << xml;
    }
    // A column without attributes is a column with empty texts.
    const ReadResult read = readDataset("<dataset type=\"DC\">" + columns + section + table + "</dataset>");
    ASSERT_NE(read.dc(), nullptr);
    EXPECT_EQ(read.dc()->getHeader().columns[1], ColumnHeader("", "", ""));
}

// Tracks of unequal lengths, or a number of tracks other than the three columns, must leave the
// serializer with no result and an error.
TEST(DcDatasetXml, RaggedDatasetsAreRefusedInsteadOfReadPastATrack) {
    const Tracks shapes[] = {{{1, 2}, {3}, {4, 5}}, {{1, 2}, {3, 4}}, {{1}, {2}, {3}, {4}}};
    for (const Tracks& tracks : shapes) {
        const auto dataset = makeDcDataset(threeColumns(), tracks);
        tinyxml2::XMLDocument document;
        // The serializer is driven directly, and its document is set before acceptSerializer
        // because it builds its elements in that document.
        VXml::XmlSerializer serializer;
        serializer.document = &document;
        dataset->acceptSerializer(serializer);
        EXPECT_EQ(serializer.result, nullptr);
        ASSERT_TRUE(serializer.error);
        EXPECT_EQ(serializer.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    }
}

// 50 rows in three columns, written with 200 as the size. At about 60 estimated characters per
// row, about three rows fit in a section, which gives roughly 17 sections.
TEST(DcDatasetXml, LargeTablesAreCutIntoSectionsThatReadAsOne) {
    Tracks tracks(3);
    for (int r = 0; r < 50; ++r) {
        tracks[0].push_back(r * 0.1);
        tracks[1].push_back(-r);
        tracks[2].push_back(r * 1e-7);
    }
    const auto dataset = makeDcDataset(threeColumns(), tracks);
    // 60 characters of estimate per row: a new section after every few rows.
    const std::string xml = writeDataset(*dataset, 200);
    std::size_t sections = 0;
    // Each section has its own CDATA table, so counting the CDATA openings counts the sections.
    for (std::size_t at = xml.find("<![CDATA["); at != std::string::npos; at = xml.find("<![CDATA[", at + 1))
        ++sections;
    EXPECT_GT(sections, 10u);
    const ReadResult read = readDataset(xml);
    ASSERT_NE(read.dc(), nullptr);
    xml_test::expectSameTracks(read.dc()->getTracks(), tracks);
}
