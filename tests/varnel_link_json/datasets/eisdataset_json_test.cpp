/*
 * Tests reading and writing EIS datasets. eisDatasetFromBinary reads a little-endian payload of
 * doubles laid out column by column: meta columns, then each impedance's columns, then each sync
 * path's columns, all one value per row, followed by the wave samples. The tests read it under
 * several layout versions, both with wave ids and sizes and with one wave per row.
 * eisDatasetToBinary writes a dataset that must read back unchanged, and refuses shapes the layout
 * cannot hold. The JSON tests build arrays of EVENT objects (a header, rows and a finished event)
 * and convert them with boost::json::value_to or eisDatasetFromJsonArray. This checks wave-id
 * renumbering and that rows not fitting the header are dropped.
 */
#include "varnel_link_json/jobs/ac/dataset/eisdataset_json.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using Track = EisDataset::Track;
using Block = EisDataset::Block;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Writes each double's 64 bits lowest byte first, 8 bytes per value; 18 values give the 144 bytes
// checked below.
std::string littleEndian(const std::vector<double>& values) {
    std::string bytes;
    for (const double value : values) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int b = 0; b < 8; ++b)
            bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
    }
    return bytes;
}

PathDataHeader path(std::string uri, std::string name, std::size_t columns) {
    PathDataHeader header;
    header.uri = std::move(uri);
    header.name = std::move(name);
    for (std::size_t c = 0; c < columns; ++c)
        header.columns.emplace_back("c" + std::to_string(c), "V");
    return header;
}

// The worked example's shape: meta columns as given, one impedance of 2 columns, sync paths of 2 columns.
LiveDataHeaderEis header(std::vector<std::string> meta, std::size_t syncPaths = 1) {
    // Each meta name becomes a unitless column, and the measurement type is fixed to "EIS".
    LiveDataHeaderEis h;
    h.measurement_type = "EIS";
    for (const std::string& name : meta)
        h.columns.emplace_back(name, "");
    // One impedance with two columns, and syncPaths paths named "pathN" with uri "P:N", each of
    // two columns c0 and c1.
    h.impedances.emplace_back("P:U", "P:I",
                              std::vector<ColumnHeader>{{"|impedance|", "Ohm"}, {"phase", "rad"}}, "");
    for (std::size_t p = 0; p < syncPaths; ++p)
        h.paths.push_back(path("P:" + std::to_string(p), "path" + std::to_string(p), 2));
    return h;
}

std::vector<double> counting(std::size_t n, double from = 1.0) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = from + static_cast<double>(i);
    return values;
}

// Joins the parts in order, to build a payload section by section.
std::vector<double> concat(std::vector<std::vector<double>> parts) {
    std::vector<double> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Two rows make 2 × (3 meta + 2 impedance + 2 path) = 14 column values, followed by one wave of 4
// samples. Both rows carry wave id 0, so row 1 reads the same wave as row 0. Versions 0, 10 and 12
// all read this layout.
TEST(EisBinaryPayload, ReadsTheWaveTableLayoutOfTheWorkedExample) {
    // frequency 10, 20; wave ids 0, 0; sizes 4, 4; impedance 1..4; path 5..8; one wave of 4 samples.
    const std::string bytes = littleEndian({10, 20, 0, 0, 4, 4, 1, 2, 3, 4, 5, 6, 7, 8, 0.1, 0.2, 0.3, 0.4});
    ASSERT_EQ(bytes.size(), 144u);
    for (const std::size_t version : {0u, 10u, 12u}) {
        auto read =
            eisDatasetFromBinary(bytes, header({"frequency", "wave_id", "wave_size"}), 2, JobInfo(), version);
        ASSERT_TRUE(read.has_value()) << version;
        EXPECT_EQ(read->getFrequencies(), (Track{10, 20}));
        // Impedance 0, column 1 holds the second pair of impedance values: 3, 4.
        EXPECT_EQ(read->getImpedancesMetaData(0, 1), (Track{3, 4}));
        EXPECT_EQ(read->getPathMetaData(0, 1), (Track{7, 8}));
        EXPECT_EQ(read->getPathWaves(0), (EisDataset::TrackWave{{0.1, 0.2, 0.3, 0.4}}));
        EXPECT_EQ(read->getWaveForRow(0, 1), read->getWaveForRow(0, 0));
    }
}

TEST(EisBinaryPayload, ReadsThePerRowLayoutOfOlderWorkstations) {
    // frequency 10, 20; impedance 1..4; path 5..8; the waves of rows 0 and 1, 4 samples each.
    const std::string bytes = littleEndian({10, 20, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    // Under version 9, the 8 values after the columns are split evenly over the 2 rows, 4 samples
    // each.
    auto read = eisDatasetFromBinary(bytes, header({"frequency"}), 2, JobInfo(), 9);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->getPathWaves(0), (EisDataset::TrackWave{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    // The dataset gives them the wave columns of the current layout.
    EXPECT_EQ(read->getWaveIds(), (Track{0, 1}));
    EXPECT_EQ(read->getWaveSizes(), (Track{4, 4}));

    // Without a row count and without sync paths (no room for waves) the rows follow from the size.
    LiveDataHeaderEis noPaths = header({"frequency"}, 0);
    // Passing row count 0 makes the reader derive it: 6 values / (1 meta + 2 impedance columns) =
    // 2 rows.
    auto derived =
        eisDatasetFromBinary(littleEndian({10, 20, 1, 2, 3, 4}), std::move(noPaths), 0, JobInfo(), 5);
    ASSERT_TRUE(derived.has_value());
    EXPECT_EQ(derived->getRowCount(), 2u);

    // Wave columns that agree with the layout (row r, wave r, of the waves' length) are kept, and the
    // dataset writes.
    auto agreeing =
        eisDatasetFromBinary(littleEndian(concat({{0, 1, 2, 2}, std::vector<double>(8), counting(4)})),
                             header({"wave_id", "wave_size"}), 2, JobInfo(), 5);
    // Ids 0, 1 and sizes 2, 2 agree with the per-row split of 1..4, so row 1's wave is 3, 4.
    ASSERT_TRUE(agreeing.has_value()) << agreeing.error().getMessageFormatted();
    EXPECT_EQ(agreeing->getWaveForRow(0, 1), (Track{3, 4}));
    EXPECT_TRUE(agreeing->hasConsistentShape());
    EXPECT_TRUE(eisDatasetToBinary(*agreeing).has_value());
}

TEST(EisBinaryPayload, WaveTablesWithSharedSkippedAndMissingWaves) {
    // ids 0, 2, 0, -1 with sizes 2, 1, 3, 9: wave 0 has 3 samples, wave 1 none, wave 2 one.
    const std::vector<double> meta{0, 2, 0, -1, 2, 1, 3, 9};
    const std::vector<double> columns(4 * 4, 0.0);
    const std::vector<double> waves{1, 2, 3, 4};
    // Total samples are 3 + 0 + 1 = 4; row 3's id -1 means no wave, so its size 9 takes no
    // samples.
    auto read = eisDatasetFromBinary(littleEndian(concat({meta, columns, waves})),
                                     header({"wave_id", "wave_size"}), 4, JobInfo(), 12);
    ASSERT_TRUE(read.has_value()) << read.error().getMessageFormatted();
    EXPECT_EQ(read->getPathWaves(0), (EisDataset::TrackWave{{1, 2, 3}, {}, {4}}));
    EXPECT_TRUE(read->getWaveForRow(0, 3).empty());

    // Without a wave_size column every wave is empty; without a wave_id column there are none.
    auto noSizes = eisDatasetFromBinary(littleEndian(concat({{0, 1}, std::vector<double>(8)})),
                                        header({"wave_id"}), 2, JobInfo(), 12);
    ASSERT_TRUE(noSizes.has_value());
    EXPECT_EQ(noSizes->getPathWaves(0), (EisDataset::TrackWave{{}, {}}));
}

TEST(EisBinaryPayload, MalformedPayloadsAreRefusedBeforeAnythingIsAllocated) {
    // One row's impedance and path values: two columns each, with a single sync path.
    const std::vector<double> columns(4, 0.0); // impedance and path columns of one row
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> meta;
        std::size_t rows;
        std::size_t version;
    };
    // Each case breaks one rule: value count, byte length not a multiple of 8, a row count whose
    // byte size would not fit, ids or sizes that are not usable whole numbers, samples short of or
    // beyond the sizes, or per-row waves that disagree with the ids or sizes given.
    const std::vector<Case> cases{
        {"short", littleEndian({1, 2, 3}), {"frequency"}, 1, 12},
        {"surplus values", littleEndian(concat({{1}, columns, {9}})), {"frequency"}, 1, 12},
        {"broken value", littleEndian(concat({{1}, columns})) + "x", {"frequency"}, 1, 12},
        {"huge row count", littleEndian({1, 2}), {"frequency"}, std::size_t{1} << 62, 12},
        {"rows from a payload with waves",
         littleEndian(concat({{0, 1}, columns, {5}})),
         {"wave_id", "wave_size"},
         0,
         12},
        {"NaN wave id", littleEndian(concat({{NaN, 1}, columns, {5}})), {"wave_id", "wave_size"}, 1, 12},
        {"infinite wave id", littleEndian(concat({{INFINITY, 1}, columns})), {"wave_id", "wave_size"}, 1, 12},
        {"huge wave id", littleEndian(concat({{1e15, 0}, columns})), {"wave_id", "wave_size"}, 1, 12},
        {"negative wave size", littleEndian(concat({{0, -1}, columns})), {"wave_id", "wave_size"}, 1, 12},
        {"NaN wave size", littleEndian(concat({{0, NaN}, columns})), {"wave_id", "wave_size"}, 1, 12},
        {"huge wave size", littleEndian(concat({{0, 1e18}, columns, {5}})), {"wave_id", "wave_size"}, 1, 12},
        {"waves short of their sizes",
         littleEndian(concat({{0, 3}, columns, {5}})),
         {"wave_id", "wave_size"},
         1,
         12},
        {"rows without meta columns", littleEndian(columns), {}, 1, 12},
        {"derived rows without meta columns", littleEndian(columns), {}, 0, 12},
        {"waves without wave columns", littleEndian(concat({{1}, columns, {5}})), {"frequency"}, 1, 12},
        // Ids 0 and 2 on two rows: a third wave no dataset of two rows can hold.
        {"wave id beyond the rows",
         littleEndian(concat({{0, 2, 1, 1}, columns, columns, {5, 6}})),
         {"wave_id", "wave_size"},
         2,
         12},
        // The per-row layout gives row r wave r, of the one length all waves have.
        {"per-row waves with other ids",
         littleEndian(concat({{1, 0, 2, 2}, columns, columns, {1, 2, 3, 4}})),
         {"wave_id", "wave_size"},
         2,
         5},
        {"per-row waves without a wave",
         littleEndian(concat({{0, -1}, columns, columns, {1, 2, 3, 4}})),
         {"wave_id"},
         2,
         9},
        {"per-row waves of another size",
         littleEndian(concat({{0, 1, 2, 3}, columns, columns, {1, 2, 3, 4}})),
         {"wave_id", "wave_size"},
         2,
         1},
        {"per-row waves of a broken size",
         littleEndian(concat({{NaN, 2}, columns, columns, {1, 2, 3, 4}})),
         {"wave_size"},
         2,
         5},
        {"uneven per-row waves",
         littleEndian(concat({{1, 2}, columns, columns, {5, 6, 7}})),
         {"frequency"},
         2,
         5},
    };
    // A case that reads anyway is reported by name and skipped, so error() is only touched on a
    // failed read.
    for (const Case& c : cases) {
        auto read = eisDatasetFromBinary(c.bytes, header(c.meta), c.rows, JobInfo(), c.version);
        if (read.has_value()) {
            ADD_FAILURE() << "read: " << c.what;
            continue;
        }
        EXPECT_EQ(read.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID) << c.what;
    }
}

// Row count comes from the first meta track. Impedance tracks count from 1 and 10, and each wave
// block gets a path block with tracks counting from 20 and 30.
EisDataset withWaves(Block waves, std::vector<Track> meta, LiveDataHeaderEis h) {
    const std::size_t rows = meta.front().size();
    JobInfo info;
    info.job_id = "job-7";
    return EisDataset(std::move(h), Block{{counting(rows), counting(rows, 10)}},
                      Block(waves.size(), {counting(rows, 20), counting(rows, 30)}), std::move(waves), {}, {},
                      std::move(meta), std::move(info));
}

TEST(EisBinaryPayload, WrittenPayloadsReadBackToTheSameDataset) {
    // A dataset without wave columns gets them; its waves of differing length survive.
    const EisDataset source = withWaves(Block{{{1, 2}, {3, 4, 5}}, {{6, 7}, {8, 9, 10}}}, {Track{10, 20, 30}},
                                        header({"frequency"}, 2));
    auto written = eisDatasetToBinary(source);
    ASSERT_TRUE(written.has_value()) << written.error().getMessageFormatted();
    EXPECT_EQ(written->rowCount, 3u);
    ASSERT_EQ(written->header.columns.size(), 3u);
    // The writer adds wave columns after frequency; row 2 without a wave gets id -1.
    EXPECT_EQ(written->header.columns[1].dimension, "wave_id");
    for (const std::size_t version : {0u, 12u}) {
        auto read = eisDatasetFromBinary(written->payload, LiveDataHeaderEis(written->header),
                                         written->rowCount, JobInfo(source.getJobInfo()), version);
        ASSERT_TRUE(read.has_value()) << read.error().getMessageFormatted();
        EXPECT_EQ(read->getMetaColumn(0), source.getFrequencies());
        EXPECT_EQ(read->getWaveIds(), (Track{0, 1, -1}));
        for (std::size_t p = 0; p < 2; ++p) {
            EXPECT_EQ(read->getPathWaves(p), source.getPathWaves(p));
            EXPECT_EQ(read->getPathMetaData(p, 1), source.getPathMetaData(p, 1));
        }
        EXPECT_EQ(read->getImpedanceData().getTrack("phase"), source.getImpedanceData().getTrack("phase"));
        EXPECT_EQ(read->getJobInfo().job_id, "job-7");
    }

    // Without waves nothing is added and only the columns are written.
    const EisDataset plain = withWaves(Block{{}, {}}, {Track{10, 20}}, header({"frequency"}, 2));
    auto columnsOnly = eisDatasetToBinary(plain);
    ASSERT_TRUE(columnsOnly.has_value());
    EXPECT_EQ(columnsOnly->header.columns.size(), 1u);
    // 2 frequencies + 2 impedance columns × 2 rows + 2 paths × 2 columns × 2 rows = 14 doubles, or
    // 112 bytes.
    EXPECT_EQ(columnsOnly->payload.size(), (2 + 2 * 2 + 2 * 2 * 2) * 8u);
}

TEST(EisBinaryPayload, DatasetsTheLayoutCannotHoldAreRefused) {
    // Maps a successful write to ErrorCodeEnum::NONE, so each refusal can be compared by its code.
    const auto code = [](const EisDataset& d) {
        auto written = eisDatasetToBinary(d);
        return written.has_value() ? ErrorCodeEnum::NONE : written.error().getErrorCodeEnum();
    };
    // Wave lengths that differ between the paths of one row.
    EXPECT_EQ(code(withWaves(Block{{{1, 2}}, {{1}}}, {Track{10}}, header({"frequency"}, 2))),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // Waves while every row's id is -1.
    EXPECT_EQ(code(withWaves(Block{{{1}}}, {Track{-1}, Track{1}}, header({"wave_id", "wave_size"}))),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // A group column shorter than the rows would shift every later value.
    LiveDataHeaderEis h = header({"frequency"});
    // The impedance's second track has one value for two rows.
    const EisDataset ragged(std::move(h), Block{{Track{1, 2}, Track{1}}}, Block{{Track{1, 2}, Track{1, 2}}},
                            {}, {}, {}, {Track{10, 20}}, JobInfo());
    EXPECT_EQ(code(ragged), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    LiveDataHeaderEis h2 = header({"frequency"});
    // The header declares an impedance, but no impedance block is given.
    const EisDataset missingEntry(std::move(h2), {}, {}, {}, {}, {}, {Track{10, 20}}, JobInfo());
    EXPECT_EQ(code(missingEntry), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}

// ---- JSON form ----

std::string rowEvent(const std::string& meta, const std::string& waves,
                     const std::string& impedances = "[[1,2]]", const std::string& paths = "[[3,4]]") {
    // Assembles a LIVE_DATA_ROW_EIS event from raw JSON fragments, with empty async_paths and
    // potentiostats.
    return R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROW_EIS","impedances":)" + impedances +
           R"(,"paths":)" + paths + R"(,"paths_waves":)" + waves +
           R"(,"async_paths":[],"potentiostats":[],"meta":)" + meta + "}}";
}

// Declares the meta columns frequency and wave_id, one impedance, and two paths named voltage and
// current.
const char* const HEADER_EVENT = R"({"type":"EVENT","event":{"type":"LIVE_DATA_HEADER_EIS","header":{
    "measurement_type":"EIS","measurement_type_short":"EIS",
    "meta":{"dimensions":["frequency","wave_id"],"units":["Hz",""],"urns":["",""]},
    "impedances":[{"paths":{"numerator":"P:U","denominator":"P:I"},"dimensions":["|impedance|","phase"],
                   "units":["Ohm","rad"]}],
    "paths":[{"name":"voltage","uri":"P:U","dimensions":["dc","amplitude"],"units":["V","V"]},
             {"name":"current","uri":"P:I","dimensions":["dc","amplitude"],"units":["A","A"]}],
    "async_paths":[],"potentiostats":[]}}})";

const char* const FINISHED_EVENT =
    R"({"type":"EVENT","event":{"type":"LIVE_DATA_FINISHED","job_info":{"job_id":"job-3","status":"FINISHED"}}})";

// Wraps the rows between the header event and a finished event carrying job id "job-3".
boost::json::value form(const std::vector<std::string>& rows) {
    std::string text = std::string("[") + HEADER_EVENT;
    for (const std::string& row : rows)
        text += "," + row;
    return boost::json::parse(text + "," + FINISHED_EVENT + "]");
}

const std::string TWO_PATH_ROWS = "[[3,4],[5,6]]";

// Wave ids are renumbered densely in order of first appearance: 5→0, 7→1, and 6.5 rounds to 7,
// which is already 1. A repeated id adds no new wave, so row 1's empty arrays leave wave 0 as 1,
// 1. Ids -1 and 1e300 end as -1. Row 2 has one wave array for two paths, so path 1's wave is
// empty.
TEST(EisJsonForm, RowsBecomeDenseWaveIdsAndOneWavePerPath) {
    const EisDataset d = boost::json::value_to<EisDataset>(form({
        rowEvent("[1,5]", "[[1,1],[2,2]]", "[[1,2]]", TWO_PATH_ROWS),
        rowEvent("[2,5]", "[[],[]]", "[[1,2]]", TWO_PATH_ROWS),
        rowEvent("[3,7]", "[[3]]", "[[1,2]]", TWO_PATH_ROWS), // fewer wave arrays than paths
        rowEvent("[4,-1]", "[[9],[9]]", "[[1,2]]", TWO_PATH_ROWS),
        rowEvent("[5,6.5]", "[[4],[4]]", "[[1,2]]", TWO_PATH_ROWS), // 6.5 rounds to 7: already held
        rowEvent("[6,1e300]", "[[8],[8]]", "[[1,2]]", TWO_PATH_ROWS),
    }));
    EXPECT_EQ(d.getRowCount(), 6u);
    EXPECT_EQ(d.getWaveIds(), (Track{0, 0, 1, -1, 1, -1}));
    EXPECT_EQ(d.getPathWaves(0), (EisDataset::TrackWave{{1, 1}, {3}}));
    EXPECT_EQ(d.getPathWaves(1), (EisDataset::TrackWave{{2, 2}, {}}));
    EXPECT_EQ(d.getJobInfo().job_id, "job-3");
    EXPECT_TRUE(d.hasConsistentShape());
}

// Only the first and last rows fit the header, so just their frequencies 1 and 6 and their waves
// are kept.
TEST(EisJsonForm, RowsThatDoNotFitTheHeaderAreDroppedWhole) {
    const EisDataset d = boost::json::value_to<EisDataset>(form({
        rowEvent("[1,0]", "[[1],[1]]", "[[1,2]]", TWO_PATH_ROWS),
        rowEvent("[2,1]", "[[2],[2]]", "[[1]]", TWO_PATH_ROWS),                  // impedance block too short
        rowEvent("[3]", "[[3],[3]]", "[[1,2]]", TWO_PATH_ROWS),                  // meta too short
        rowEvent("[4,2]", "[[4],[4]]", "[[1,2]]", "[[3,4]]"),                    // a path missing
        R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROW_EIS","meta":[5,3]}})", // members missing
        rowEvent("[6,3]", "[[6],[6]]", "[[1,2]]", TWO_PATH_ROWS),
    }));
    EXPECT_EQ(d.getFrequencies(), (Track{1, 6}));
    EXPECT_EQ(d.getPathWaves(0), (EisDataset::TrackWave{{1}, {6}}));
    EXPECT_TRUE(d.hasConsistentShape());
}

TEST(EisJsonForm, ReadersOfOddArrays) {
    // An array without events and a non-array both give an empty dataset.
    EXPECT_EQ(boost::json::value_to<EisDataset>(boost::json::parse("[1, 2]")).getRowCount(), 0u);
    EXPECT_EQ(boost::json::value_to<EisDataset>(boost::json::parse("{}")).getRowCount(), 0u);
    const EisDataset shaped = boost::json::value_to<EisDataset>(form({}));
    EXPECT_EQ(shaped.getRowCount(), 0u);
    // The path names come back as current, then voltage, not in header order.
    EXPECT_EQ(shaped.getPathsDimensions(), (std::vector<std::string>{"current", "voltage"}));
    EXPECT_EQ(shaped.getJobInfo().job_id, "job-3");

    // The array reader reads only the rows, wherever they are; the header and job come from the caller.
    const boost::json::value all = form({rowEvent("[1,0]", "[[1],[1]]", "[[1,2]]", TWO_PATH_ROWS)});
    // The header is taken from the first element. eisDatasetFromJsonArray reads only the rows and
    // skips the finished event, so job_id stays empty.
    LiveDataHeaderEis h = EisData::extractHeader(all.as_array().front());
    const EisDataset rows = eisDatasetFromJsonArray(all.as_array(), std::move(h), JobInfo());
    EXPECT_EQ(rows.getFrequencies(), (Track{1}));
    EXPECT_EQ(rows.getJobInfo().job_id, "");
}

} // namespace
