#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"

#include "json_common/protocol/livedataheader_json.h"
#include "varnel_link_json/jobs/common/binaryvalues.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

using BinaryValues::VALUE_SIZE;

// Column j holds the rows values starting at byte j * rows * 8. No value when the bytes are not a whole
// number of rows: reading them anyway would shift every column after the first.
std::optional<std::vector<DcDataset::Track>> layOut(const char* bytes, std::size_t size,
                                                    std::size_t columns) {
    if (columns == 0) {
        if (size != 0) {
            return std::nullopt;
        }
        return std::vector<DcDataset::Track>();
    }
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

// 6-bit value of each base64 character, -1 for characters outside the alphabet.
constexpr std::array<std::int8_t, 256> makeBase64Table() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> BASE64_TABLE = makeBase64Table();

std::uint32_t base64Value(char c) {
    const std::int8_t value = BASE64_TABLE[static_cast<unsigned char>(c)];
    if (value < 0) {
        throw std::runtime_error("Invalid Base64 character.");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::expected<std::string, ErrorObject> dcDatasetToBinary(const DcDataset& dataset) {
    const std::vector<DcDataset::Track>& tracks = dataset.getTracks();
    if (tracks.empty()) {
        return std::string();
    }
    const std::size_t rows = tracks.front().size();
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        if (tracks[i].size() != rows) {
            return std::unexpected(makeResourceContentError(
                fmt::format("DC column {} has {} values but column 0 has {} - a ragged dataset cannot be "
                            "written as a flat binary table",
                            i, tracks[i].size(), rows)));
        }
    }
    std::string payload;
    payload.reserve(tracks.size() * rows * VALUE_SIZE);
    for (const DcDataset::Track& track : tracks) {
        BinaryValues::append(payload, track);
    }
    return payload;
}

std::expected<DcDataset, ErrorObject> dcDatasetFromBinary(std::string_view payload, LiveDataHeader&& header,
                                                          JobInfo&& jobInfo) {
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

std::optional<std::size_t> decodedBase64Size(std::string_view text) {
    const std::size_t n = text.size();
    if (n % 4 != 0) {
        return std::nullopt;
    }
    if (n == 0) {
        return 0;
    }
    std::size_t size = n / 4 * 3;
    if (text[n - 1] == '=' && text[n - 2] == '=') {
        size -= 2;
    } else if (text[n - 1] == '=') {
        size -= 1;
    }
    return size;
}

std::vector<std::uint8_t> decodeBase64(const std::string& text, Base64Breaks breaks, Base64Padding padding) {
    if (breaks == Base64Breaks::Skip && text.find_first_of("\r\n \t") != std::string::npos) {
        std::string joined;
        joined.reserve(text.size());
        std::copy_if(text.begin(), text.end(), std::back_inserter(joined),
                     [](char c) { return c != '\r' && c != '\n' && c != ' ' && c != '\t'; });
        return decodeBase64(joined, Base64Breaks::Refuse, padding);
    }
    // A text that carries padding must carry it in place; one without any is completed here.
    if (padding == Base64Padding::Optional && text.size() % 4 >= 2 && text.find('=') == std::string::npos) {
        return decodeBase64(text + std::string(4 - text.size() % 4, '='), Base64Breaks::Refuse);
    }
    const std::size_t n = text.size();
    if (n % 4 != 0) {
        throw std::runtime_error("Invalid Base64 string length.");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(n / 4 * 3);
    for (std::size_t group = 0; group < n; group += 4) {
        const char c3 = text[group + 2];
        const char c4 = text[group + 3];
        const bool last = group + 4 == n;
        // Padding only closes the text: "xx==" or "xxx=".
        const bool pad3 = c3 == '=';
        const bool pad4 = c4 == '=';
        if ((pad3 || pad4) && (!last || (pad3 && !pad4))) {
            throw std::runtime_error("Invalid Base64 padding.");
        }
        const std::uint32_t bits = base64Value(text[group]) << 18 | base64Value(text[group + 1]) << 12 |
                                   (pad3 ? 0 : base64Value(c3) << 6) | (pad4 ? 0 : base64Value(c4));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (!pad3) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
        if (!pad4) {
            bytes.push_back(static_cast<std::uint8_t>(bits));
        }
    }
    return bytes;
}

DcDataset boost::json::tag_invoke(value_to_tag<DcDataset>, const value& source) {
    const boost::json::array* events = source.if_array();
    if (events == nullptr || events->size() < 2 || !events->front().is_object()) {
        return DcDataset();
    }
    JobInfo jobInfo;
    if (const value* info = findObjectInEvent(events->back(), "LIVE_DATA_FINISHED", "/event/job_info")) {
        jobInfo = jobInfoFromJson(*info);
    }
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
        auto tracks =
            layOut(reinterpret_cast<const char*>(bytes.data()), bytes.size(), header.columns.size());
        if (!tracks) {
            return DcDataset();
        }
        return DcDataset(std::move(header), std::move(jobInfo), std::move(*tracks));
    }
    LiveDataHeader header = DcData::extractHeader(events->front());
    std::vector<DcDataset::Track> tracks(header.columns.size());
    return DcDataset(std::move(header), std::move(jobInfo), std::move(tracks));
}
