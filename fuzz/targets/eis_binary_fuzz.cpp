// The impedance result payload as fetched from the workstation. The first byte chooses the protocol
// version (0-12), the second the meta columns (frequency, wave_id, wave_size) and the count of sync paths
// (0-2), the third the row count (0-15); the rest is the payload. A refusal is RESOURCE_CONTENT_INVALID;
// what is read has the rows asked for and a consistent shape, writes, and what it writes reads back and
// writes the same bytes again.
#include "fuzzsupport.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset_json.h"

namespace {

LiveDataHeaderEis makeHeader(std::uint8_t shape) {
    LiveDataHeaderEis header;
    header.measurement_type = "EIS";
    if (shape & 1)
        header.columns.emplace_back("frequency", "Hz");
    if (shape & 2)
        header.columns.emplace_back("wave_id", "");
    if (shape & 4)
        header.columns.emplace_back("wave_size", "");
    header.impedances.emplace_back("P:U", "P:I", std::vector<ColumnHeader>{{"|impedance|", "Ohm"}}, "");
    const std::size_t paths = (shape >> 3) % 3;
    for (std::size_t p = 0; p < paths; ++p) {
        PathDataHeader path;
        path.uri = "P:" + std::to_string(p);
        path.name = "path" + std::to_string(p);
        path.columns.emplace_back("dc", "V");
        header.paths.push_back(std::move(path));
    }
    return header;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t version = data[0] % 13;
    const std::size_t rows = data[2] % 16;
    const std::string_view payload = fuzz_support::asText(data + 3, size - 3);
    auto dataset = eisDatasetFromBinary(payload, makeHeader(data[1]), rows, JobInfo(), version);
    if (!dataset) {
        FUZZ_CHECK(dataset.error().getErrorCodeEnum() == ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
        return 0;
    }
    FUZZ_CHECK(rows == 0 || dataset->getRowCount() == rows);
    FUZZ_CHECK(dataset->hasConsistentShape());
    // Whatever is read, the writer can write.
    auto written = eisDatasetToBinary(*dataset);
    FUZZ_CHECK(written.has_value());
    auto again = eisDatasetFromBinary(written->payload, LiveDataHeaderEis(written->header), written->rowCount,
                                      JobInfo(), version);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->getRowCount() == dataset->getRowCount());
    auto rewritten = eisDatasetToBinary(*again);
    FUZZ_CHECK(rewritten.has_value() && rewritten->payload == written->payload);
    return 0;
}
