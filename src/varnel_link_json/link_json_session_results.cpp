// Result data of a finished job: the JOB_RESULT resource of the job, its header, one binary download
// and the dataset decoder of its kind.

#include "varnel_link_json/link_json_session.h"

#include "json_common/json_util.h"
#include "json_common/protocol/livedataheader_json.h"
#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/jobs/ac/dataset/eisdataset_json.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"
#include "varnel_link_json/link_json_session_detail.h"

#include <algorithm>

namespace json = boost::json;

// Finds the JOB_RESULT resource of the job's last run, checks its header, downloads the whole
// payload and decodes it with the DC or AC decoder its sub type names. Every failure comes back as
// an ErrorObject, never as a partial dataset.
std::expected<std::shared_ptr<DataSet>, ErrorObject>
LinkJsonSession::getJobResultData(AbstractMeasurementJob& job) {
    const std::string jobId = job.getLastJobInfo().job_id;
    if (session_detail::isUnknownJobId(jobId)) {
        return std::unexpected(session_detail::jobIdNotFound("job", "job_id", jobId));
    }
    // Checked before any resources are listed: a job whose results were discarded is reported as
    // such, not as a missing result resource.
    if (job.getJobOptions().discard_result_data) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::RESULT_DATA_DISCARDED,
                                           defaultErrorMessage(ErrorCodeEnum::RESULT_DATA_DISCARDED)));
    }
    auto resources = getResourceList(ResourceTypeEnum::JOB_RESULT);
    if (!resources) {
        return std::unexpected(resources.error());
    }
    Resource* resource = nullptr;
    // The first resource with a matching job_id is taken; any later resource with the same id is
    // ignored.
    for (Resource& candidate : *resources) {
        if (candidate.job_id == jobId) {
            resource = &candidate;
            break;
        }
    }
    if (resource == nullptr) {
        return std::unexpected(session_detail::jobIdNotFound("job result resource", "job_id", jobId));
    }
    if (!resource->header || !resource->header->is_object()) {
        return std::unexpected(session_detail::jsonMalformed("result data header is not an object"));
    }
    // Both job_info and job_data_header must be present and be objects. Either one missing or of
    // another type gives the same malformed-header error.
    const json::object header = resource->header->get_object();
    const json::value* jobInfoValue = header.if_contains("job_info");
    const json::value* dataHeader = header.if_contains("job_data_header");
    if (jobInfoValue == nullptr || !jobInfoValue->is_object() || dataHeader == nullptr ||
        !dataHeader->is_object()) {
        return std::unexpected(session_detail::jsonMalformed("result data header cannot be parsed"));
    }
    auto read = session_detail::readJobInfo(*jobInfoValue);
    // The reader's own error is not passed on; any rejected job info is reported as an unparsable
    // header.
    if (!read) {
        return std::unexpected(session_detail::jsonMalformed("result data header cannot be parsed"));
    }
    JobInfo jobInfo = std::move(*read);

    // Only DATASET_DC and DATASET_AC are decoded; any other sub type is refused without
    // downloading anything.
    switch (resource->sub_type) {
    case ResourceSubTypeEnum::DATASET_DC: {
        // Inside this case this name hides the outer JSON header object, which is not needed here.
        auto header = session_detail::readAs<LiveDataHeader>(*dataHeader);
        if (!header) {
            return std::unexpected(header.error());
        }
        LiveDataHeader columns = std::move(*header);
        if (columns.getColumns().empty()) {
            // The payload could not be laid out into rows without a column.
            return std::unexpected(session_detail::jsonMalformed("result data header has no columns"));
        }
        std::string content;
        // The payload is downloaded only after the header checks have passed, so a rejected header
        // costs no transfer.
        ErrorObject downloaded = retrieveFullResource(*resource, content, 0);
        if (!downloaded.isNone()) {
            return std::unexpected(std::move(downloaded));
        }
        auto dataset = dcDatasetFromBinary(content, std::move(columns), std::move(jobInfo));
        if (!dataset) {
            return std::unexpected(dataset.error());
        }
        return std::make_shared<DcDataset>(std::move(*dataset));
    }
    case ResourceSubTypeEnum::DATASET_AC: {
        // Converted first, so that a header the reader rejects costs no download.
        auto eisHeader = session_detail::readAs<LiveDataHeaderEis>(*dataHeader);
        if (!eisHeader) {
            return std::unexpected(eisHeader.error());
        }
        // The row count travels beside the payload: once waves follow the columns, its size cannot tell it.
        // A count that is no whole number from 0 to 2^64-1 is refused, not taken as absent.
        std::size_t rows = 0;
        // A missing count, or a value that is not a JSON number, leaves rows at 0 and passes it on
        // to the decoder. Only a number that is present is checked for exactness.
        if (const json::value* count = header.if_contains("number_of_rows");
            count != nullptr && count->is_number()) {
            auto exact =
                session_detail::readWorkstationData([&] { return jsonNumberToExactUnsigned(*count); });
            if (!exact) {
                return std::unexpected(exact.error());
            }
            rows = static_cast<std::size_t>(*exact);
        }
        std::string content;
        ErrorObject downloaded = retrieveFullResource(*resource, content, 0);
        if (!downloaded.isNone()) {
            return std::unexpected(std::move(downloaded));
        }
        // A negative protocol version is clamped to 0 before the conversion to an unsigned size,
        // so -1 becomes 0 while 3 stays 3.
        const auto version = static_cast<std::size_t>(std::max<std::int64_t>(getDeviceProtocolVersion(), 0));
        auto dataset =
            eisDatasetFromBinary(content, std::move(*eisHeader), rows, std::move(jobInfo), version);
        if (!dataset) {
            return std::unexpected(dataset.error());
        }
        return std::make_shared<EisDataset>(std::move(*dataset));
    }
    default:
        // This is also reached when the sub type belongs to a resource that is not a dataset at
        // all.
        return std::unexpected(session_detail::jsonMalformed("unknown or mismatching dataset type"));
    }
}
