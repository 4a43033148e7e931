// The JSON form of an impedance result (header event, row events, finished event) as read from incoming
// text. Only the header and job-information readers may throw, and only boost::system::system_error; what
// is read has a consistent shape, and a payload it writes reads back with the same row count.
#include "fuzzsupport.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset_json.h"

#include <boost/system/system_error.hpp>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLibraryDiagnostics(); // "SIZE MISMATCH" for every dropped row
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<boost::json::value> parsed = fuzz_support::parseIncoming(data, size);
    if (!parsed) {
        return 0;
    }
    try {
        const EisDataset dataset = boost::json::value_to<EisDataset>(*parsed);
        FUZZ_CHECK(dataset.hasConsistentShape());
        // Rows whose waves differ in length between paths cannot be written; that is a refusal, not a fault.
        if (auto written = eisDatasetToBinary(dataset)) {
            auto read = eisDatasetFromBinary(written->payload, LiveDataHeaderEis(written->header),
                                             written->rowCount, JobInfo(), 12);
            FUZZ_CHECK(read.has_value() && read->getRowCount() == dataset.getRowCount());
        } else {
            FUZZ_CHECK(written.error().getErrorCodeEnum() == ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
        }
        if (parsed->is_array() && !parsed->as_array().empty()) {
            (void)EisData::extractHeader(parsed->as_array().front());
        }
    } catch (const boost::system::system_error&) {
    }
    return 0;
}
