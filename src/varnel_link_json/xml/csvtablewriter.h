#pragma once

// Writer of the ";"-separated tables that datasets keep inside <csv> elements. The text grows in one
// buffer and goes into the element as CDATA sections, a new one once the running estimate (20 characters
// per value) passes the serializer's limit, so no single text node grows beyond what the XML library and
// its readers handle. Numbers are written as printf's "%.17g" would, independent of the C locale.

#include <tinyxml2.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CsvTableWriter {
public:
    CsvTableWriter(tinyxml2::XMLElement* csv, std::uint64_t sectionLimit)
        : csv(csv), sectionLimit(sectionLimit) {}

    // The empty first line every table starts with.
    void beginTable() { buffer += '\n'; }
    // One header line; each cell is cleaned with removeSemicolons. An empty line is written as a blank.
    void appendHeaderLine(const std::vector<std::string_view>& cells);
    void addToEstimate(std::uint64_t characters) { estimate += characters; }
    std::size_t bufferedSize() const { return buffer.size(); }

    // One line of `count` values, valueAt(i) giving value i.
    template <class ValueAt> void appendRow(std::size_t count, ValueAt&& valueAt) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0)
                buffer += ';';
            appendNumber(valueAt(i));
        }
        buffer += '\n';
        endLine(count);
    }
    // One wave per line. A wave without samples is written as a lone ";", which reads back as an empty
    // wave; an empty line would be skipped and move every later wave up one place.
    void appendWave(const std::vector<double>& samples);

    // Hands the rest of the text to the element, if any.
    void finish();

private:
    void appendNumber(double value) {
        std::array<char, 32> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::general, 17);
        buffer.append(digits.data(), result.ptr);
    }
    void endLine(std::size_t values);
    void flush();

    tinyxml2::XMLElement* csv;
    std::uint64_t sectionLimit;
    std::uint64_t estimate = 0;
    std::string buffer;
};

// Header cells of a table: ";" would add a column and a line break a line, so ";" becomes "," and line
// breaks become blanks. The <data-structure> elements keep the texts unchanged.
std::string removeSemicolons(std::string_view text);

// Appends `text` to `element` as CDATA. A "]]>" inside would end the section early and let the rest of
// the text be read as markup, so the text is cut between "]]" and ">" into adjacent sections, which every
// reader joins again.
void appendCDataSections(tinyxml2::XMLElement* element, const std::string& text);
