// The DC result payload as fetched from the workstation, laid out into the columns its header names. The
// first byte chooses the column count, the rest is the payload. A payload that fits reads back to the
// same bytes; one that does not is a RESOURCE_CONTENT_INVALID error value.
#include "fuzzsupport.h"

#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t columns = data[0] % 9;
    const std::string_view payload = fuzz_support::asText(data + 1, size - 1);
    std::vector<ColumnHeader> headers;
    for (std::size_t i = 0; i < columns; ++i) {
        headers.emplace_back("d" + std::to_string(i), "u", "urn:" + std::to_string(i));
    }
    auto dataset = dcDatasetFromBinary(payload, LiveDataHeader("cv", "CV", std::move(headers)), JobInfo());
    const bool fits = columns == 0 ? payload.empty() : payload.size() % (8 * columns) == 0;
    FUZZ_CHECK(dataset.has_value() == fits);
    if (!dataset) {
        FUZZ_CHECK(dataset.error().getErrorCodeEnum() == ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
        return 0;
    }
    FUZZ_CHECK(dataset->hasConsistentShape());
    FUZZ_CHECK(dataset->getRowCount() * 8 * columns == payload.size());
    const auto written = dcDatasetToBinary(*dataset);
    FUZZ_CHECK(written.has_value() && *written == payload);
    (void)dataset->getDcTracks();
    (void)dataset->getInfo();
    return 0;
}
