// The ";"-separated tables inside <csv> elements. The first byte chooses the reader (data table, fixed
// wave table, variable wave table, fixed wave table of the old formats) and with the second the column
// or wave count (0-7) and wave size (0-15); the rest is the text. A table that reads fills exactly the
// shape it was given; targets are sized only after the text is known to hold them.
#include "fuzzsupport.h"

#include "varnel_link_json/xml/csvparser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLibraryDiagnostics(); // a line for every table of the wrong width
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t mode = data[0] % 4;
    const std::size_t count = (data[0] >> 2) % 8;
    const std::size_t waveSize = data[1] % 16;
    const std::size_t rows = (data[1] >> 4);
    const std::string text(fuzz_support::asText(data + 2, size - 2)); // NUL-terminated, as the readers need
    CsvParser::Columns columns;

    switch (mode) {
    case 0: {
        columns.assign(count, std::vector<double>(rows)); // the callers size every column beforehand
        if (CsvParser(&columns, text.c_str()).parse()) {
            FUZZ_CHECK(columns.size() == count);
            for (const auto& column : columns)
                FUZZ_CHECK(column.size() == rows);
        }
        break;
    }
    case 1:
        columns.assign(count, {});
        if (CsvParser(&columns, text.c_str()).parseWave(waveSize)) {
            FUZZ_CHECK(columns.size() == count);
            for (const auto& wave : columns)
                FUZZ_CHECK(wave.size() == waveSize);
        }
        break;
    case 2:
        columns.assign(count, {1.0});
        (void)CsvParser(&columns, text.c_str()).parseWaveVariable();
        break;
    default:
        if (VXml::Legacy::parseFixedSizeWaveTable(columns, text.c_str(), count, waveSize)) {
            FUZZ_CHECK(columns.size() == count);
            for (const auto& wave : columns)
                FUZZ_CHECK(wave.size() == waveSize);
        }
        break;
    }

    for (const std::string_view cell : CsvParser::tokenize(text)) {
        double value = 0;
        (void)parseCsvNumber(cell, value);
    }
    return 0;
}
