// The JSON form of a DC result (header, base64 rows, finished events) as read from incoming text.
// Only the header and job-information readers may throw, and only boost::system::system_error; what is
// read keeps one track per column, all of one length, and writes back to its binary payload.
#include "fuzzsupport.h"

#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"

#include <boost/system/system_error.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<boost::json::value> parsed = fuzz_support::parseIncoming(data, size);
    if (!parsed) {
        return 0;
    }
    const boost::json::value& value = *parsed;
    try {
        const DcDataset dataset = boost::json::value_to<DcDataset>(value);
        if (!dataset.getTracks().empty()) {
            FUZZ_CHECK(dataset.hasConsistentShape());
            FUZZ_CHECK(dcDatasetToBinary(dataset).has_value());
        }
        (void)dataset.getDcTracks();
        (void)DcData::extractHeader(value);
    } catch (const boost::system::system_error&) {
    }
    return 0;
}
