// Job information as the workstation reports it (replies, JOB_DONE, job lists). Reading is lenient and
// throws only boost::system::system_error for the documented contents; what was read writes to JSON that
// reads back to the same record.
#include "fuzzsupport.h"

#include "varnel_link_json/jobs/common/jobinfo_json.h"

#include <boost/json/serialize.hpp>
#include <boost/system/system_error.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<boost::json::value> parsed = fuzz_support::parseIncoming(data, size);
    if (!parsed) {
        return 0;
    }
    const boost::json::value& value = *parsed;
    JobInfo info;
    try {
        info = jobInfoFromJson(value);
    } catch (const boost::system::system_error&) {
        return 0;
    }
    const boost::json::object written = jobInfoToJson(info);
    const JobInfo reread = jobInfoFromJson(written);
    FUZZ_CHECK(jobInfoToJson(reread) == written);
    (void)info.getStatusString();
    return 0;
}
