/*
 * Converts DC datasets to and from their transport forms: the flat column-major binary payload,
 * and the three-event JSON array whose middle event carries that payload in base64. Both readers
 * go through layOut, which refuses a byte count that is not a whole number of rows instead of
 * guessing a layout.
 */
#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"

#include "json_common/base64.h"
#include "json_common/protocol/livedataheader_json.h"
#include "varnel_link_json/jobs/common/binaryvalues.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

using BinaryValues::VALUE_SIZE;

// Column j holds the rows values starting at byte j * rows * 8. No value when the bytes are not a whole
// number of rows: reading them anyway would shift every column after the first.
std::optional<std::vector<DcDataset::Track>> layOut(const char* bytes, std::size_t size,
                                                    std::size_t columns) {
    // Without columns only an empty payload fits, since any byte would belong to no column.
    if (columns == 0) {
        if (size != 0) {
            return std::nullopt;
        }
        return std::vector<DcDataset::Track>();
    }
    // Example: 3 columns make rows of 24 bytes. 48 bytes give 2 rows, with column 1 starting at
    // byte 16, while 50 bytes leave 2 over and are refused.
    const std::size_t rowSize = VALUE_SIZE * columns;
    if (size % rowSize != 0) {
        return std::nullopt;
    }
    const std::size_t rows = size / rowSize;
    std::vector<DcDataset::Track> tracks;
    tracks.reserve(columns);
    for (std::size_t j = 0; j < columns; ++j) {
        tracks.push_back(BinaryValues::readColumn(bytes + j * rows * VALUE_SIZE, rows));
    }
    return tracks;
}

ErrorObject misfitPayloadError(std::size_t size, std::size_t columns) {
    return makeResourceContentError(
        fmt::format("DC payload of {} bytes is not a whole number of rows of {} columns", size, columns));
}

} // namespace

std::expected<std::string, ErrorObject> dcDatasetToBinary(const DcDataset& dataset) {
    const std::vector<DcDataset::Track>& tracks = dataset.getTracks();
    // No tracks gives an empty payload, which layOut reads back only against a header without
    // columns.
    if (tracks.empty()) {
        return std::string();
    }
    const std::size_t rows = tracks.front().size();
    // Every track must match track 0 in length, or a reader could not tell where one column ends.
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        if (tracks[i].size() != rows) {
            return std::unexpected(makeResourceContentError(
                fmt::format("DC column {} has {} values but column 0 has {} - a ragged dataset cannot be "
                            "written as a flat binary table",
                            i, tracks[i].size(), rows)));
        }
    }
    std::string payload;
    // Reserved at the exact final size: tracks times rows times 8 bytes.
    payload.reserve(tracks.size() * rows * VALUE_SIZE);
    // Tracks are written one after another, which is the column-major order layOut expects.
    for (const DcDataset::Track& track : tracks) {
        BinaryValues::append(payload, track);
    }
    return payload;
}

std::expected<DcDataset, ErrorObject> dcDatasetFromBinary(std::string_view payload, LiveDataHeader&& header,
                                                          JobInfo&& jobInfo) {
    // The header alone decides the column count; the payload size decides the rows.
    const std::size_t columns = header.columns.size();
    auto tracks = layOut(payload.data(), payload.size(), columns);
    if (!tracks) {
        return std::unexpected(misfitPayloadError(payload.size(), columns));
    }
    return DcDataset(std::move(header), std::move(jobInfo), std::move(*tracks));
}

LiveDataHeader DcData::extractHeader(const boost::json::value& event) {
    const boost::json::value* header = findObjectInEvent(event, "LIVE_DATA_HEADER", "/event/header");
    return header == nullptr ? LiveDataHeader() : boost::json::value_to<LiveDataHeader>(*header);
}

DcDataset boost::json::tag_invoke(value_to_tag<DcDataset>, const value& source) {
    const boost::json::array* events = source.if_array();
    // Anything but an array of at least two events starting with an object gives an empty dataset,
    // without header or job information.
    if (events == nullptr || events->size() < 2 || !events->front().is_object()) {
        return DcDataset();
    }
    JobInfo jobInfo;
    // The job information comes from the last event whatever the array length; without it the
    // default JobInfo stays.
    if (const value* info = findObjectInEvent(events->back(), "LIVE_DATA_FINISHED", "/event/job_info")) {
        jobInfo = jobInfoFromJson(*info);
    }
    // Only a three-event array with an object in the middle carries rows. A middle event that is
    // no object falls through to the header-only case below.
    if (events->size() == 3 && (*events)[1].is_object()) {
        const value* data = findObjectInEvent((*events)[1], "LIVE_DATA_ROWS", "/event/data");
        if (data == nullptr || !data->is_string()) {
            return DcDataset();
        }
        LiveDataHeader header = DcData::extractHeader(events->front());
        const std::string text(data->get_string());
        std::vector<std::uint8_t> bytes;
        try {
            bytes = decodeBase64(text);
        } catch (const std::runtime_error&) {
            return DcDataset(); // not base64: no table to read
        }
        // The decoded bytes are laid out against the header's column count; a misfit drops the
        // header and job information as well.
        auto tracks =
            layOut(reinterpret_cast<const char*>(bytes.data()), bytes.size(), header.columns.size());
        if (!tracks) {
            return DcDataset();
        }
        return DcDataset(std::move(header), std::move(jobInfo), std::move(*tracks));
    }
    LiveDataHeader header = DcData::extractHeader(events->front());
    // One empty track per header column, so the dataset is rectangular with zero rows.
    std::vector<DcDataset::Track> tracks(header.columns.size());
    return DcDataset(std::move(header), std::move(jobInfo), std::move(tracks));
}
