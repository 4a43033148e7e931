#pragma once

// Reader of the ";"-separated tables that datasets keep inside <csv> elements: data tables (three header
// lines, then one row per line, read into columns sized beforehand) and wave tables (one wave per line).
// Reads a NUL-terminated text in place, never throws on content and reports only success or failure.

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CsvParser {
public:
    using Columns = std::vector<std::vector<double>>;

    // `text` must stay alive and NUL-terminated while the parser is used; `columns` is the target.
    CsvParser(Columns* columns, const char* text) : columns(columns), lineStart(text), cursor(text) {}

    // Three header lines whose field counts equal the number of target columns, then as many rows as the
    // first column holds, each with exactly that many fields. Text after the last row is not read.
    bool parse();
    // Two header lines, then one wave of exactly `waveSize` samples per entry of the target list.
    bool parseWave(std::size_t waveSize);
    // One wave per non-blank line, any length; a line of only ";" is a wave without samples. Replaces the
    // target's contents.
    bool parseWaveVariable();

    // The next line that is not blank; false at the end of the text.
    bool getNextLine(std::string_view& line);
    static std::vector<std::string_view> tokenize(std::string_view line);

    // Whether `rows` lines of `cellsPerRow` numbers (each at least one character plus a separator) can be
    // held by a text of `textLength` characters. Readers check it before sizing their targets, so that a
    // count read from a file never asks for more memory than the text could fill.
    static bool tableFitsText(std::size_t textLength, std::uint64_t rows, std::uint64_t cellsPerRow);

private:
    Columns* columns;
    const char* lineStart;
    const char* cursor;
};

// A whole cell as a number: blanks, tabs and carriage returns around it are ignored; decimal or exponent
// notation, an optional minus sign, inf, infinity and nan in any case. Independent of the C locale.
bool parseCsvNumber(std::string_view cell, double& value);

// The text of every text child (CDATA or plain) of `element`, in document order.
std::string concatenatedText(const tinyxml2::XMLElement* element);

// The same text for reading in place: the document's own text when `element` has one text child (every
// table below the section limit), so a large table is not copied; otherwise the joined copy. Reads the
// document, which must outlive it; neither copied nor moved, so the text it points to stays put.
class ElementText {
public:
    explicit ElementText(const tinyxml2::XMLElement* element);
    ElementText(const ElementText&) = delete;
    ElementText& operator=(const ElementText&) = delete;

    const char* c_str() const { return text; }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }

private:
    std::string joined;
    const char* text = "";
    std::size_t length = 0;
};

namespace VXml::Legacy {

// The "wave-size" attribute of a path of format versions 1 and 2: 256 when absent or unreadable, 0 when
// negative.
std::size_t readPathWaveSize(const tinyxml2::XMLElement* columnClass);
// `waveCount` waves of `waveSize` samples after two header lines; false without sizing anything when the
// text is too short to hold them.
bool parseFixedSizeWaveTable(CsvParser::Columns& waves, const char* text, std::size_t waveCount,
                             std::size_t waveSize);

} // namespace VXml::Legacy
