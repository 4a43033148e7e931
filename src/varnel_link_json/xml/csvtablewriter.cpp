#include "varnel_link_json/xml/csvtablewriter.h"

void CsvTableWriter::appendHeaderLine(const std::vector<std::string_view>& cells) {
    const std::size_t start = buffer.size();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0)
            buffer += ';';
        buffer += removeSemicolons(cells[i]);
    }
    // Readers skip blank lines, so a single empty cell (one column without urn) would make the first row
    // read as a header line; a blank keeps the line.
    if (buffer.size() == start)
        buffer += ' ';
    buffer += '\n';
}

void CsvTableWriter::appendWave(const std::vector<double>& samples) {
    if (samples.empty()) {
        buffer += ";\n";
        endLine(1);
        return;
    }
    appendRow(samples.size(), [&](std::size_t i) { return samples[i]; });
}

void CsvTableWriter::endLine(std::size_t values) {
    estimate += 20 * static_cast<std::uint64_t>(values);
    if (estimate > sectionLimit) {
        flush();
        estimate = 0;
    }
}

void CsvTableWriter::flush() {
    appendCDataSections(csv, buffer);
    buffer.clear();
}

void CsvTableWriter::finish() {
    if (!buffer.empty())
        flush();
}

std::string removeSemicolons(std::string_view text) {
    std::string cleaned(text);
    for (char& c : cleaned) {
        if (c == ';')
            c = ',';
        else if (c == '\n' || c == '\r')
            c = ' ';
    }
    return cleaned;
}

void appendCDataSections(tinyxml2::XMLElement* element, const std::string& text) {
    tinyxml2::XMLDocument* document = element->GetDocument();
    const auto appendNode = [&](const char* part) {
        tinyxml2::XMLText* node = document->NewText(part);
        node->SetCData(true);
        element->InsertEndChild(node);
    };
    // Rows of numbers never hold the sequence; only header cells can. Whole tables are not copied again.
    if (text.find("]]>") == std::string::npos) {
        appendNode(text.c_str());
        return;
    }
    const auto appendSection = [&](std::string_view part) {
        appendNode(std::string(part).c_str());
    };
    const std::string_view view(text);
    std::size_t start = 0;
    for (std::size_t end = view.find("]]>"); end != std::string_view::npos; end = view.find("]]>", end + 2)) {
        appendSection(view.substr(start, end + 2 - start));
        start = end + 2;
    }
    appendSection(view.substr(start));
}
