/*
 * Tests the DC dataset's two external forms. The first is a flat binary table of little-endian
 * doubles, written column after column; ragged tracks are refused and a payload must divide
 * exactly into the header's columns. The second is a JSON array of three events: a header, rows as
 * base64 of that table, and a finished event with job information. value_to<DcDataset> reads it
 * and gives empty parts instead of throwing on malformed input. The expected bytes and base64 are
 * built by hand, independently of the code under test.
 */
#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"

#include "json_common/base64.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Tracks = std::vector<std::vector<double>>;

// One column per index, named d0, d1 and so on, all with unit u.
LiveDataHeader header(std::size_t columns) {
    std::vector<ColumnHeader> list;
    for (std::size_t i = 0; i < columns; ++i) {
        list.emplace_back("d" + std::to_string(i), "u");
    }
    return LiveDataHeader("cv", "CV", std::move(list));
}

DcDataset dataset(Tracks tracks) {
    return DcDataset(header(tracks.size()), JobInfo(), std::move(tracks));
}

// Writes each double's 8 bytes lowest first, whatever the host byte order, using bit_cast and
// shifts. For example, 1.0 has bits 0x3FF0000000000000 and becomes six zero bytes followed by F0
// and 3F.
std::string littleEndian(std::initializer_list<double> values) {
    std::string bytes;
    for (const double value : values) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int b = 0; b < 8; ++b) {
            bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
        }
    }
    return bytes;
}

// Checks that a writer error is RESOURCE_CONTENT_INVALID with exactly one message parameter, and
// returns that parameter as text.
std::string parameterText(const ErrorObject& error) {
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(error.getMessageParameters().size(), 1u);
    return std::get<std::string>(error.getMessageParameters().at(0));
}

TEST(DcDatasetBinary, WritesColumnAfterColumnLittleEndian) {
    // Column 0 is written in full before column 1, giving 1, 2, 3, 4 rather than row order.
    const auto payload = dcDatasetToBinary(dataset({{1.0, 2.0}, {3.0, 4.0}}));
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, littleEndian({1.0, 2.0, 3.0, 4.0}));

    // No columns at all and columns with no rows both give an empty payload, not an error.
    for (const Tracks& empty : {Tracks{}, Tracks{{}, {}}}) {
        const auto nothing = dcDatasetToBinary(dataset(empty));
        ASSERT_TRUE(nothing.has_value());
        EXPECT_TRUE(nothing->empty());
    }
}

TEST(DcDatasetBinary, RaggedDatasetNamesItsFirstShortColumn) {
    const std::string tail = " - a ragged dataset cannot be written as a flat binary table";
    // Each column is compared with column 0 and the first mismatch is reported. In the second
    // case, column 1 is named although column 2 is shorter still.
    EXPECT_EQ(parameterText(dcDatasetToBinary(dataset({{1, 2, 3}, {1, 2, 3}, {1, 2}})).error()),
              "DC column 2 has 2 values but column 0 has 3" + tail);
    EXPECT_EQ(parameterText(dcDatasetToBinary(dataset({{1, 2, 3}, {1, 2}, {1}})).error()),
              "DC column 1 has 2 values but column 0 has 3" + tail);
}

// Values are compared as bit patterns, because == treats -0.0 and 0.0 as equal. Three columns of
// two values give 48 bytes, which read back as 48 / 8 / 3 = 2 rows per column.
TEST(DcDatasetBinary, RoundTripKeepsEveryBit) {
    const double specials[] = {-0.0, std::numeric_limits<double>::infinity(),
                               std::bit_cast<double>(std::uint64_t{0x7FF800000000BEEF}),
                               std::numeric_limits<double>::denorm_min()};
    const Tracks tracks{{specials[0], specials[1]}, {specials[2], specials[3]}, {1e300, -5}};
    const auto payload = dcDatasetToBinary(dataset(tracks));
    ASSERT_TRUE(payload.has_value());
    JobInfo info;
    info.job_id = "job-9";
    const auto read = dcDatasetFromBinary(*payload, header(3), std::move(info));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->getJobInfo().job_id, "job-9");
    EXPECT_EQ(read->getHeader().columns.size(), 3u);
    ASSERT_EQ(read->getTracks().size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(read->getTracks()[c].size(), 2u);
        for (std::size_t r = 0; r < 2; ++r) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read->getTracks()[c][r]),
                      std::bit_cast<std::uint64_t>(tracks[c][r]));
        }
    }
}

TEST(DcDatasetBinary, ReadingShapesAndMisfitPayloads) {
    // 32 bytes over 2 columns gives 2 values per column, filled column by column.
    const auto twoRows = dcDatasetFromBinary(littleEndian({1, 2, 3, 4}), header(2), JobInfo());
    ASSERT_TRUE(twoRows.has_value());
    EXPECT_EQ(twoRows->getTracks(), (Tracks{{1, 2}, {3, 4}}));

    // An empty payload with two header columns gives two empty tracks; with no columns it gives no
    // tracks at all.
    const auto noRows = dcDatasetFromBinary("", header(2), JobInfo());
    ASSERT_TRUE(noRows.has_value());
    EXPECT_EQ(noRows->getTracks(), (Tracks{{}, {}}));

    const auto noColumns = dcDatasetFromBinary("", header(0), JobInfo());
    ASSERT_TRUE(noColumns.has_value());
    EXPECT_TRUE(noColumns->getTracks().empty());

    // 40 bytes for two columns would shift the second column by half a row; a stray byte likewise.
    const std::string misfits[] = {littleEndian({1, 2, 3, 4, 5}), littleEndian({1}),
                                   littleEndian({1, 2}) + "x"};
    for (const std::string& payload : misfits) {
        const auto read = dcDatasetFromBinary(payload, header(2), JobInfo());
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    }
    // A non-empty payload cannot be laid out over zero columns, so even one value is refused.
    EXPECT_FALSE(dcDatasetFromBinary(littleEndian({1}), header(0), JobInfo()).has_value());
}

// The three events of the JSON form, with the "data" member given as raw JSON text.
std::string jsonForm(const std::string& data, const char* headerType = "LIVE_DATA_HEADER") {
    return std::string(R"([{"type":"EVENT","event":{"type":")") + headerType + R"(","header":{
        "measurement_type":"cv","measurement_type_short":"CV",
        "columns":{"dimensions":["t","I"],"units":["s","A"],"urns":["","u:i"]}}}},
      {"type":"EVENT","event":{"type":"LIVE_DATA_ROWS","data":)" +
           data + R"(}},
      {"type":"EVENT","event":{"type":"LIVE_DATA_FINISHED",
                               "job_info":{"job_id":"j-1","status":"FINISHED"}}}])";
}

// base64 of the doubles 1, 2, 3, 4
const char* const FOUR_VALUES = R"("AAAAAAAA8D8AAAAAAAAAQAAAAAAAAAhAAAAAAAAAEEA=")";

TEST(DcDatasetJsonForm, ReadsHeaderTableAndJobInformation) {
    // FOUR_VALUES + 1 skips the opening quote and the length minus 2 drops both quotes; 32 bytes
    // is four doubles, two rows for the two columns.
    ASSERT_EQ(decodeBase64(std::string(FOUR_VALUES + 1, std::strlen(FOUR_VALUES) - 2)).size(), 32u);
    const auto read = boost::json::value_to<DcDataset>(boost::json::parse(jsonForm(FOUR_VALUES)));
    EXPECT_EQ(read.getHeader().measurement_type, "cv");
    // A ColumnHeader is assembled from the dimensions, units and urns entries at the same index.
    EXPECT_EQ(read.getHeader().columns.at(1), ColumnHeader("I", "A", "u:i"));
    EXPECT_EQ(read.getTracks(), (Tracks{{1, 2}, {3, 4}}));
    EXPECT_EQ(read.getJobInfo().job_id, "j-1");
}

// Any table that cannot be decoded or laid out empties the whole dataset, including header and job
// information, not just the tracks.
TEST(DcDatasetJsonForm, MalformedTablesGiveAnEmptyDataset) {
    const char* badData[] = {
        R"("AAAAAAAA8D8")",                      // length not a multiple of 4
        "12",                                    // not a text
        R"("AAAAAAAA8D8AAAAAAAAAQAAAAAAAAAhA")", // three values for two columns
        R"("AAAA AAA8D8=")",                     // not base64
    };
    for (const char* data : badData) {
        SCOPED_TRACE(data);
        const auto read = boost::json::value_to<DcDataset>(boost::json::parse(jsonForm(data)));
        EXPECT_TRUE(read.getHeader().columns.empty());
        EXPECT_TRUE(read.getTracks().empty());
        EXPECT_TRUE(read.getJobInfo().job_id.empty());
    }
    for (const char* json : {"{}", "[]", R"([{"type":"EVENT"}])", R"([1,2,3])"}) {
        SCOPED_TRACE(json);
        const auto read = boost::json::value_to<DcDataset>(boost::json::parse(json));
        EXPECT_TRUE(read.getTracks().empty());
        EXPECT_TRUE(read.getHeader().columns.empty());
    }
}

// With only two or with four events, the header and job information are still read, but rows are
// ignored and each column gets an empty track.
TEST(DcDatasetJsonForm, OtherEventCountsGiveTheShapeWithoutRows) {
    auto events = boost::json::parse(jsonForm(FOUR_VALUES)).as_array();
    boost::json::array two{events[0], events[2]};
    boost::json::array four{events[0], events[1], events[1], events[2]};
    for (const boost::json::array& form : {two, four}) {
        const auto read = boost::json::value_to<DcDataset>(boost::json::value(form));
        EXPECT_EQ(read.getHeader().columns.size(), 2u);
        EXPECT_EQ(read.getTracks(), (Tracks{{}, {}}));
        EXPECT_EQ(read.getJobInfo().job_id, "j-1");
    }
}

TEST(DcDatasetJsonForm, EventsAreRecognisedOnlyByExactTypes) {
    // a first element that is not a header event: no columns, so the table cannot be laid out
    const auto notHeader =
        boost::json::value_to<DcDataset>(boost::json::parse(jsonForm(FOUR_VALUES, "LIVE_DATA_HEADER_EIS")));
    EXPECT_TRUE(notHeader.getHeader().columns.empty());
    EXPECT_TRUE(notHeader.getTracks().empty());

    auto events = boost::json::parse(jsonForm(FOUR_VALUES)).as_array();
    // Only the third event's outer type is changed. Its job information is then dropped while the
    // rows are still read.
    events[2].as_object()["type"] = "event";
    const auto noInfo = boost::json::value_to<DcDataset>(boost::json::value(events));
    EXPECT_TRUE(noInfo.getJobInfo().job_id.empty());
    EXPECT_EQ(noInfo.getTracks(), (Tracks{{1, 2}, {3, 4}}));

    // extractHeader gives no columns for an event that is not a header event.
    EXPECT_EQ(DcData::extractHeader(events[0]).columns.size(), 2u);
    EXPECT_TRUE(DcData::extractHeader(events[1]).columns.empty());
}

TEST(DcDatasetJsonForm, ReadsWhatTheBinaryWriterProduced) {
    const auto payload = dcDatasetToBinary(dataset({{0.5, -1}, {1e-9, 7}}));
    ASSERT_TRUE(payload.has_value());
    // base64 by hand, so the test does not trust the decoder to judge its own input
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each group of up to 3 bytes becomes a 24-bit number, cut into four 6-bit alphabet indexes,
    // with = for each missing byte. The 32-byte payload is ten full groups plus one of two bytes,
    // so the text ends in a single =.
    for (std::size_t i = 0; i < payload->size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>((*payload)[i]) << 16;
        if (i + 1 < payload->size())
            n |= static_cast<unsigned char>((*payload)[i + 1]) << 8;
        if (i + 2 < payload->size())
            n |= static_cast<unsigned char>((*payload)[i + 2]);
        text += alphabet[(n >> 18) & 63];
        text += alphabet[(n >> 12) & 63];
        text += i + 1 < payload->size() ? alphabet[(n >> 6) & 63] : '=';
        text += i + 2 < payload->size() ? alphabet[n & 63] : '=';
    }
    const auto read = boost::json::value_to<DcDataset>(boost::json::parse(jsonForm('"' + text + '"')));
    EXPECT_EQ(read.getTracks(), (Tracks{{0.5, -1}, {1e-9, 7}}));
}

} // namespace
