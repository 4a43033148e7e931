/*
 * Parses ";"-separated number tables by walking one cursor through a NUL-terminated text.
 * getNextLine and the three parse methods all advance that same cursor, so calls consume the text
 * strictly in order. parse and parseWave first step over header lines, then hand each row to
 * readCells, which converts every cell with parseCsvNumber and stores it through a sink.
 * ElementText and concatenatedText gather an XML element's text for reading. The legacy helpers
 * size a wave table only after tableFitsText has accepted the counts read from the file.
 */
#include "varnel_link_json/xml/csvparser.h"

#include <charconv>
#include <iostream>
#include <limits>
#include <system_error>

namespace {

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// "\r" counts as a blank so that the last cell of a CRLF line still parses: the cell scans stop at
// the line feed, leaving the carriage return inside the cell.
bool isCellBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads `count` cells separated by ";", handing cell i to sink(i, value). The last cell must end the line
// (a line feed, which is consumed, or the end of the text): a row with more cells than declared is as
// wrong as one with fewer.
template <class Sink> bool readCells(const char*& cursor, std::size_t count, Sink&& sink) {
    for (std::size_t i = 0; i < count; ++i) {
        const char* cellStart = cursor;
        while (*cursor != ';' && *cursor != '\n' && *cursor != '\0')
            ++cursor;
        // A cell that is empty or blank fails here, so two adjacent separators end the read, as
        // does a line that ends before the declared count. For example, with count 3, "1;2\n"
        // fails at the line feed after the second cell.
        double value{};
        if (!parseCsvNumber(std::string_view(cellStart, static_cast<std::size_t>(cursor - cellStart)), value))
            return false;
        sink(i, value);
        const bool last = i + 1 == count;
        if (!last) {
            if (*cursor != ';')
                return false;
            ++cursor;
        } else {
            // At the end of the text the cursor stays on the NUL, and the caller's next readCells
            // then fails on an empty cell if more rows were expected.
            if (*cursor == ';')
                return false;
            if (*cursor == '\n')
                ++cursor;
        }
    }
    return true;
}

} // namespace

// The number is written to `value` only on success. Trailing characters such as "1.5x" fail
// because from_chars must stop exactly at the trimmed end.
bool parseCsvNumber(std::string_view cell, double& value) {
    std::size_t begin = 0;
    while (begin < cell.size() && isCellBlank(cell[begin]))
        ++begin;
    std::size_t end = cell.size();
    while (end > begin && isCellBlank(cell[end - 1]))
        --end;
    if (begin == end)
        return false;
    const char* first = cell.data() + begin;
    const char* last = cell.data() + end;
    double parsed{};
    const auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (ec != std::errc{} || ptr != last)
        return false;
    value = parsed;
    return true;
}

// The cursor is left on the line feed or NUL, not past it; the next call's skip loop consumes it.
// A returned line may still end in "\r", and a line holding only blanks is returned rather than
// skipped.
bool CsvParser::getNextLine(std::string_view& line) {
    while (isLineBreak(*cursor))
        ++cursor;
    if (*cursor == '\0')
        return false;
    lineStart = cursor;
    while (*cursor != '\n' && *cursor != '\0')
        ++cursor;
    line = std::string_view(lineStart, static_cast<std::size_t>(cursor - lineStart));
    return true;
}

// n separators give n+1 tokens, so "a;;b" gives "a", "" and "b", and an empty line gives one empty
// token.
std::vector<std::string_view> CsvParser::tokenize(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (;;) {
        const std::size_t separator = line.find(';', start);
        if (separator == std::string_view::npos) {
            tokens.push_back(line.substr(start));
            return tokens;
        }
        tokens.push_back(line.substr(start, separator - start));
        start = separator + 1;
    }
}

bool CsvParser::tableFitsText(std::size_t textLength, std::uint64_t rows, std::uint64_t cellsPerRow) {
    if (rows == 0 || cellsPerRow == 0)
        return true;
    // Each cell takes at least two characters (a digit and ";" or a line feed), the very last one only one.
    const std::uint64_t room = (static_cast<std::uint64_t>(textLength) + 1) / 2;
    // Dividing rather than multiplying keeps rows times cellsPerRow from overflowing. Example:
    // textLength 11 gives room 6, so 2 rows of 3 cells fit (2 <= 6/3) and 3 rows do not.
    return cellsPerRow <= room && rows <= room / cellsPerRow;
}

bool CsvParser::parse() {
    std::string_view lines[3];
    for (auto& line : lines) {
        if (!getNextLine(line))
            return false;
    }
    // The first header line sets the field count; the other two header lines and the pre-sized
    // target must match it.
    const std::size_t fieldCount = tokenize(lines[0]).size();
    if (tokenize(lines[1]).size() != fieldCount || tokenize(lines[2]).size() != fieldCount ||
        columns->size() != fieldCount) {
        std::cerr << "column size mismatch" << std::endl;
        return false;
    }
    // The row count comes from the first column, which the caller sizes beforehand. With zero rows
    // nothing after the headers is read.
    const std::size_t rows = columns->front().size();
    if (rows == 0)
        return true;
    // getNextLine leaves the cursor on the third header line's line feed; the first row must start
    // right after it.
    if (*cursor == '\n')
        ++cursor;
    for (std::size_t row = 0; row < rows; ++row) {
        const bool ok = readCells(cursor, fieldCount,
                                  [&](std::size_t column, double value) { (*columns)[column][row] = value; });
        if (!ok)
            return false;
    }
    return true;
}

// Both header lines are read and discarded. On failure, the waves already read keep their values.
bool CsvParser::parseWave(std::size_t waveSize) {
    std::string_view line;
    if (!getNextLine(line) || !getNextLine(line))
        return false;
    if (*cursor == '\n')
        ++cursor;
    for (auto& wave : *columns) {
        // Each wave is resized here to exactly waveSize, so the caller only decides how many waves
        // there are.
        wave.assign(waveSize, 0.0);
        if (waveSize == 0)
            continue;
        if (!readCells(cursor, waveSize, [&](std::size_t i, double value) { wave[i] = value; }))
            return false;
    }
    return true;
}

bool CsvParser::parseWaveVariable() {
    columns->clear();
    for (;;) {
        while (isLineBreak(*cursor))
            ++cursor;
        if (*cursor == '\0')
            return true;
        std::vector<double> wave;
        for (;;) {
            const char* cellStart = cursor;
            // A cell also stops at "\r", so a CRLF line ends cleanly, and the loop at the top
            // skips the rest of the break.
            while (*cursor != ';' && !isLineBreak(*cursor) && *cursor != '\0')
                ++cursor;
            // Empty cells add nothing: ";" gives an empty wave and "1;;2" gives {1, 2}. A cell of
            // only blanks still fails in parseCsvNumber.
            if (cursor != cellStart) {
                double value{};
                if (!parseCsvNumber(std::string_view(cellStart, static_cast<std::size_t>(cursor - cellStart)),
                                    value))
                    return false;
                wave.push_back(value);
            }
            if (*cursor != ';')
                break;
            ++cursor;
        }
        columns->push_back(std::move(wave));
    }
}

std::string concatenatedText(const tinyxml2::XMLElement* element) {
    std::string text;
    if (element == nullptr)
        return text;
    // Only text nodes count; child elements and comments between them are skipped without their
    // text.
    for (const tinyxml2::XMLNode* node = element->FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (const tinyxml2::XMLText* part = node->ToText(); part != nullptr && part->Value() != nullptr)
            text += part->Value();
    }
    return text;
}

ElementText::ElementText(const tinyxml2::XMLElement* element) {
    const tinyxml2::XMLNode* first = element == nullptr ? nullptr : element->FirstChild();
    const tinyxml2::XMLText* only = first == nullptr ? nullptr : first->ToText();
    // The copy is avoided only when the element has exactly one child and it is text. An element
    // without children takes the joined path and yields an empty text.
    if (only != nullptr && first->NextSibling() == nullptr) {
        if (only->Value() != nullptr) {
            text = only->Value();
            length = std::char_traits<char>::length(text);
        }
        return;
    }
    joined = concatenatedText(element);
    text = joined.c_str();
    length = joined.size();
}

namespace VXml::Legacy {

std::size_t readPathWaveSize(const tinyxml2::XMLElement* columnClass) {
    std::int64_t size = 256;
    if (columnClass == nullptr ||
        columnClass->QueryInt64Attribute("wave-size", &size) != tinyxml2::XML_SUCCESS)
        return 256;
    return size < 0 ? 0 : static_cast<std::size_t>(size);
}

// The length is measured up to the NUL, so `text` must be NUL-terminated. For example, 3 waves of
// 256 samples need at least 1536 characters.
bool parseFixedSizeWaveTable(CsvParser::Columns& waves, const char* text, std::size_t waveCount,
                             std::size_t waveSize) {
    // The counts come from the file: refuse them before sizing anything when the text cannot hold them.
    if (!CsvParser::tableFitsText(std::char_traits<char>::length(text), waveCount, waveSize))
        return false;
    waves.assign(waveCount, {});
    CsvParser parser(&waves, text);
    return parser.parseWave(waveSize);
}

} // namespace VXml::Legacy
