/*
 * Tests the CSV part of the XML format. It covers CsvParser on single cells, fixed-shape data
 * tables and variable wave tables, the legacy wave helpers, ElementText's reading of an element's
 * text, and CsvTableWriter. Written output is printed, parsed again as XML and read back, so the
 * writer's text must survive the markup and match what the parser expects. The local helpers build
 * the parser around preset target columns and reread a filled <csv> element.
 */
#include "varnel_link_json/xml/csvparser.h"
#include "varnel_link_json/xml/csvtablewriter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Columns = CsvParser::Columns;

// Parses `text` into `columns` target columns of `rows` zeros each.
bool parseTable(const std::string& text, std::size_t columns, std::size_t rows, Columns* out = nullptr) {
    // The target is preset to the declared shape. The parser fills it in place and checks the text
    // against that shape.
    Columns target(columns, std::vector<double>(rows, 0.0));
    CsvParser parser(&target, text.c_str());
    const bool ok = parser.parse();
    // Copied out even on failure, so a caller can see what was filled.
    if (out != nullptr)
        *out = target;
    return ok;
}

Columns parseWaves(const std::string& text, bool* ok = nullptr) {
    // Starts with a sentinel wave of 99, so the tests show that parsing replaces the target rather
    // than appending to it.
    Columns waves{{99.0}};
    CsvParser parser(&waves, text.c_str());
    const bool parsed = parser.parseWaveVariable();
    if (ok != nullptr)
        *ok = parsed;
    return waves;
}

// The text of a <csv> element after a writer filled it, re-read through a printed and parsed document.
std::string printedAndReread(tinyxml2::XMLDocument& document, std::size_t* sections = nullptr) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // PRESERVE_WHITESPACE keeps line feeds and spaces in the text, which the CSV depends on.
    tinyxml2::XMLDocument reread(true, tinyxml2::PRESERVE_WHITESPACE);
    // Parsing the printed text proves the writer's output is well-formed XML.
    EXPECT_EQ(reread.Parse(printer.CStr()), tinyxml2::XML_SUCCESS) << printer.CStr();
    if (sections != nullptr) {
        *sections = 0;
        // Counts every child node of the root, which are the text sections the writer produced.
        for (auto* node = reread.RootElement()->FirstChild(); node != nullptr; node = node->NextSibling())
            ++*sections;
    }
    return concatenatedText(reread.RootElement());
}

} // namespace

TEST(CsvParser, CellsConvertOnlyWhenTheWholeCellIsANumber) {
    struct Case {
        const char* cell;
        bool ok;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A leading space and a trailing carriage return are allowed around a number. An empty or
    // blank cell, a plus sign, hex, trailing letters and a space inside the number are refused.
    // The 17-digit 0.10000000000000001 reads back as exactly 0.1.
    const Case cases[] = {{" 2.5\r", true, 2.5},
                          {"1e3", true, 1000.0},
                          {"-inf", true, -inf},
                          {"Infinity", true, inf},
                          {"0.10000000000000001", true, 0.1},
                          {"   ", false, 0},
                          {"", false, 0},
                          {"+1", false, 0},
                          {"1x", false, 0},
                          {"0x10", false, 0},
                          {"1 2", false, 0}};
    for (const Case& c : cases) {
        // -7 is a sentinel: a refused cell must leave the output untouched.
        double value = -7.0;
        EXPECT_EQ(parseCsvNumber(c.cell, value), c.ok) << "'" << c.cell << "'";
        if (c.ok)
            EXPECT_EQ(value, c.value) << "'" << c.cell << "'";
        else
            EXPECT_EQ(value, -7.0);
    }
    // NaN is checked separately because it never compares equal, not even to itself.
    double value{};
    ASSERT_TRUE(parseCsvNumber("nan", value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(CsvParser, DataTablesNeedExactlyTheDeclaredShape) {
    // A leading blank line, then three header lines of three cells each; data rows follow.
    const std::string header = "\na;b;c\nV;A;s\nu1;u2;u3\n";
    struct Case {
        std::string text;
        std::size_t columns;
        std::size_t rows;
        bool ok;
    };
    // The table must hold exactly the declared number of rows, each with exactly the declared
    // number of cells, and all three header lines must agree on the count. Text after the last
    // expected row is ignored. Blank lines are allowed in the header but not between rows, and a
    // decimal comma is refused.
    const Case cases[] = {
        {header, 3, 0, true}, // no rows expected: whatever follows
        {header + "garbage", 3, 0, true},
        {header + "1;2;3\n4;5;6\n", 3, 2, true},
        {header + " 2.5\r;1e3\r; 3 \r\n", 3, 1, true},  // a carriage return does not end a cell
        {header + "1;2;3\n4;5;6", 3, 2, true},          // no final line feed
        {header + "1;2;3\n4;5;6\n7;8;9\n", 3, 2, true}, // rows beyond the sections are not read
        {"\r\n\r\na;b;c\r\nV;A;s\r\n\r\nu;u;u\r\n1;2;3\r\n", 3, 1,
         true},                                     // CRLF and blank lines in the header
        {header + "1;2;3\n", 3, 2, false},          // a row missing
        {header + "1;2;3\n\n4;5;6\n", 3, 2, false}, // blank line between rows
        {header + "1;2\n", 3, 1, false},            // a cell missing
        {header + "1;2;3;4\n", 3, 1, false},        // a cell too many, also on the last row
        {header + "1;2;3;\n", 3, 1, false},
        {header + "1;;3\n", 3, 1, false},
        {header + "1,5;2;3\n", 3, 1, false},
        {"\na;b\nV;A\nu;u\n1;2\n", 3, 1, false},                 // fewer header columns than declared
        {"\na;b;c;d\nV;A;s;x\nu;u;u;u\n1;2;3;4\n", 3, 1, false}, // more
        {"\na;b;c\nV;A;s\nu;u\n", 3, 0, false},                  // header lines disagree
        {"\na;b;c;\nV;A;s;\nu;u;u;\n1;2;3;4\n", 4, 1, true},     // a trailing ";" is one more column
        {"\na;b;c\nV;A;s\n", 3, 0, false},                       // third header line missing
        {"", 1, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTable(c.text, c.columns, c.rows), c.ok) << c.text;
    }
    Columns read;
    // Values are stored by column: rows 1;2;3 and 4;5;6 give {1,4}, {2,5}, {3,6}.
    ASSERT_TRUE(parseTable(header + "1;2;3\n4;5;6\n", 3, 2, &read));
    EXPECT_EQ(read, (Columns{{1, 4}, {2, 5}, {3, 6}}));
}

TEST(CsvParser, VariableWaveTablesKeepEmptyWavesWrittenAsSemicolon) {
    // After the first line, each line is one wave and empty cells are skipped. A lone ";" is an
    // empty wave, while a blank line adds none, so the text gives three waves.
    EXPECT_EQ(parseWaves("\n1;;2;\n;\n\n3\n"), (Columns{{1, 2}, {}, {3}}));
    EXPECT_EQ(parseWaves("\n"), Columns{});
    EXPECT_EQ(parseWaves(""), Columns{});
    EXPECT_EQ(parseWaves("\r\n1;2\r\n3\r\n"), (Columns{{1, 2}, {3}}));
    bool ok = true;
    // A bad cell makes the parse return false and keeps only the waves before that line. The whole
    // "3;x" line and everything after it is dropped.
    const Columns partial = parseWaves("\n1;2\n3;x\n4\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(partial, (Columns{{1, 2}}));
}

TEST(CsvParser, LegacyWaveTablesHaveFixedSizes) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<r><a wave-size=\"-5\"/><b wave-size=\"abc\"/><c/><d wave-size=\"3\"/></r>"),
              tinyxml2::XML_SUCCESS);
    const auto* root = document.RootElement();
    // A wave-size of -5 reads as 0. A non-number or missing attribute gives the default of 256.
    EXPECT_EQ(VXml::Legacy::readPathWaveSize(root->FirstChildElement("a")), 0u);
    EXPECT_EQ(VXml::Legacy::readPathWaveSize(root->FirstChildElement("b")), 256u);
    EXPECT_EQ(VXml::Legacy::readPathWaveSize(root->FirstChildElement("c")), 256u);
    EXPECT_EQ(VXml::Legacy::readPathWaveSize(root->FirstChildElement("d")), 3u);

    Columns waves{{5.0}, {6.0}, {7.0}, {8.0}};
    // The target is reshaped to the given wave count and wave size after two header lines, with a
    // leading line feed allowed. Shape 3 by 0 gives three empty waves.
    ASSERT_TRUE(VXml::Legacy::parseFixedSizeWaveTable(waves, "\nh1\nh2\n1;2\n3;4\n", 2, 2));
    EXPECT_EQ(waves, (Columns{{1, 2}, {3, 4}}));
    ASSERT_TRUE(VXml::Legacy::parseFixedSizeWaveTable(waves, "h1\nh2\n", 3, 0));
    EXPECT_EQ(waves, (Columns{{}, {}, {}}));
    EXPECT_FALSE(VXml::Legacy::parseFixedSizeWaveTable(waves, "h1\n", 3, 0));          // header lines needed
    EXPECT_FALSE(VXml::Legacy::parseFixedSizeWaveTable(waves, "h\nh\n1;2;3\n", 1, 2)); // wave too long
    EXPECT_FALSE(VXml::Legacy::parseFixedSizeWaveTable(waves, "h\nh\n1\n", 1, 2));     // too short
    // A count of 2^40 waves cannot fit in this short text, so it is refused.
    EXPECT_FALSE(VXml::Legacy::parseFixedSizeWaveTable(waves, "h\nh\n1;2\n", std::size_t{1} << 40, 256));
}

TEST(CsvParser, CountsFromFilesAreBoundedByTheText) {
    // Each cell needs at least one character and each separator one more. So 1 row of 2 cells
    // needs 3 characters: "1;2" fits in 3 but not in 2.
    EXPECT_TRUE(CsvParser::tableFitsText(3, 1, 2)); // "1;2"
    EXPECT_FALSE(CsvParser::tableFitsText(2, 1, 2));
    // A table with zero rows or zero columns fits any text, even an empty one.
    EXPECT_TRUE(CsvParser::tableFitsText(0, 0, 5));
    EXPECT_TRUE(CsvParser::tableFitsText(0, 7, 0));
    // Counts near 2^64, and products that overflow 64 bits such as 2^33 times 2^33, must still be
    // refused.
    EXPECT_FALSE(CsvParser::tableFitsText(100, std::numeric_limits<std::uint64_t>::max(), 3));
    EXPECT_FALSE(CsvParser::tableFitsText(100, 3, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_FALSE(CsvParser::tableFitsText(1000, std::uint64_t{1} << 33, std::uint64_t{1} << 33));
}

TEST(CsvParser, ElementTextReadsOneSectionInPlaceAndJoinsSeveral) {
    struct Case {
        const char* xml;
        const char* text;
        bool inPlace;
    };
    // A single text child is read in place. Several sections, or text broken by a comment, are
    // joined into one string. An element with no text child reads as empty.
    const Case cases[] = {
        {"<csv><![CDATA[1;2\n3;4]]></csv>", "1;2\n3;4", true},
        {"<csv>plain</csv>", "plain", true},
        {"<csv><![CDATA[1;2\n]]><![CDATA[3;4]]></csv>", "1;2\n3;4", false},
        {"<csv>a<!-- note -->b</csv>", "ab", false},
        {"<csv/>", "", false},
        {"<csv><x/></csv>", "", false},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS) << c.xml;
        const ElementText text(document.RootElement());
        EXPECT_EQ(std::string(text.c_str(), text.size()), c.text) << c.xml;
        // The size must equal the NUL-terminated length, so c_str() ends exactly where the text
        // does.
        EXPECT_EQ(text.size(), std::char_traits<char>::length(text.c_str())) << c.xml;
        EXPECT_EQ(text.empty(), *c.text == '\0') << c.xml;
        if (c.inPlace) {
            // Equal pointers show that the node's own text is used without a copy.
            EXPECT_EQ(text.c_str(), document.RootElement()->FirstChild()->Value()) << c.xml;
        }
    }
    // A null element is allowed and reads as an empty, NUL-terminated string.
    const ElementText none(nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_STREQ(none.c_str(), "");
}

TEST(CsvTableWriter, WritesSeventeenDigitsAndCutsSectionsAtLineEnds) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* csv = document.NewElement("csv");
    document.InsertEndChild(csv);
    // 40 characters of estimate per row of two values: a limit of 50 cuts after every second row.
    CsvTableWriter writer(csv, 50);
    writer.beginTable();
    writer.appendHeaderLine({"a", "b"});
    const std::vector<std::vector<double>> rows = {
        {0.1, 1.0}, {1e-5, 1e20}, {-INFINITY, 3}, {0, -0.5}, {7, 8}};
    for (const auto& row : rows)
        writer.appendRow(row.size(), [&](std::size_t i) { return row[i]; });
    writer.finish();
    std::size_t sections = 0;
    const std::string text = printedAndReread(document, &sections);
    // The header plus five rows, cut after every second row, give three sections.
    EXPECT_EQ(sections, 3u);
    // Values are written with 17 significant digits, so 0.1 becomes 0.10000000000000001 and
    // -INFINITY becomes -inf. The text starts with a line feed.
    EXPECT_EQ(text, "\na;b\n0.10000000000000001;1\n1.0000000000000001e-05;1e+20\n-inf;3\n0;-0.5\n7;8\n");
    // Each section ends at a line feed, so no row is split between sections.
    for (auto* node = csv->FirstChild(); node != nullptr; node = node->NextSibling()) {
        const std::string part = node->Value();
        EXPECT_EQ(part.back(), '\n');
    }
}

TEST(CsvTableWriter, HeaderCellsCannotBreakTheTableOrTheMarkup) {
    // Semicolons become commas and line breaks become spaces, so a header cell cannot add columns
    // or lines.
    EXPECT_EQ(removeSemicolons("a;b\nc\rd"), "a,b c d");
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* csv = document.NewElement("csv");
    document.InsertEndChild(csv);
    CsvTableWriter writer(csv, 1000);
    writer.beginTable();
    // "]]>" would end a CDATA section early. After the print and reparse, the cell must still read
    // unchanged, as must "<" and "&".
    writer.appendHeaderLine({"x]]>y", "]]]>", "<a>&b"});
    writer.appendHeaderLine({""});
    writer.finish();
    const std::string text = printedAndReread(document);
    // An empty header cell is written as a single space.
    EXPECT_EQ(text, "\nx]]>y;]]]>;<a>&b\n \n");
}

TEST(CsvTableWriter, EmptyWavesReadBackInTheirPlace) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* csv = document.NewElement("csv");
    document.InsertEndChild(csv);
    // Empty waves sit at the start, in the middle and at the end, and must read back in their
    // places.
    const Columns waves = {{1.5, 2.5}, {}, {}, {-3}, {}, {0.1, -0.0, 1e-300, 4}};
    CsvTableWriter writer(csv, 1000);
    writer.beginTable();
    for (const auto& wave : waves)
        writer.appendWave(wave);
    writer.finish();
    const std::string text = printedAndReread(document);
    // The reread text, parsed as a variable wave table, must give back exactly the waves that were
    // written.
    EXPECT_EQ(parseWaves(text), waves);
    // Samples in the form of "%.17g", as the data tables.
    EXPECT_NE(text.find("\n0.10000000000000001;-0;1e-300;4\n"), std::string::npos) << text;
}
