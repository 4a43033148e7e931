/*
 * Tests EisDataset, the table of one impedance measurement: meta columns, blocks of impedance,
 * sync path, async path and potentiostat columns, and one wave list per sync path whose entries
 * are picked through a wave_id meta column. The helpers path(), header() and dataset() build one
 * fixed layout: one U/I impedance, the sync paths voltage and current, the async path temperature
 * and the potentiostat POT. They fill it with counting values, so each test varies only what it
 * checks. The tests cover the default constants, added wave columns, wave id rounding, named
 * views, header lookups, complex impedances, live appends, shape checks, merges and copies.
 */
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using Track = EisDataset::Track;
using Block = EisDataset::Block;
// Serves both as an unusable wave id and as a frequency that spectra must leave out.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The name, not the uri, is the key of the dataset's views: getPathData, getWaveForRow and
// getImpedanceData are all called with names such as "voltage" and "current".
PathDataHeader path(std::string uri, std::string name, std::vector<ColumnHeader> columns) {
    PathDataHeader header;
    header.uri = std::move(uri);
    header.name = std::move(name);
    header.columns = std::move(columns);
    return header;
}

// Meta frequency, periods, time; impedance U/I; sync paths voltage (dc, amplitude) and current (dc);
// async path temperature; potentiostat POT.
LiveDataHeaderEis header(std::vector<ColumnHeader> meta = {
                             {"frequency", "Hz"}, {"periods", ""}, {"time", "s"}}) {
    LiveDataHeaderEis h;
    h.measurement_type = "EIS";
    h.measurement_type_short = "eis";
    h.columns = std::move(meta);
    // The impedance pairs the paths by uri (numerator first) and has an empty name, so its name is
    // derived from the uris, as "P.U/P.I" in the view test.
    h.impedances.emplace_back("P:U", "P:I",
                              std::vector<ColumnHeader>{{"|impedance|", "Ohm"}, {"phase", "rad"}}, "");
    h.paths = {path("P:U", "voltage", {{"dc", "V"}, {"amplitude", "V"}}),
               path("P:I", "current", {{"dc", "A"}})};
    h.async_paths = {path("P:T", "temperature", {{"value", "degC"}})};
    PotentiostatDataHeader pot;
    pot.uri = "POT";
    pot.columns = {{"bias", "V"}};
    h.potentiostats = {pot};
    return h;
}

// Rows carry frequency f, periods 1, time t, |Z| r + 1, phase 0, and count up elsewhere.
EisDataset dataset(std::vector<double> frequencies, std::vector<double> times, Block waves = {{}, {}},
                   LiveDataHeaderEis h = header()) {
    // The row count follows the frequency track; the times passed in are expected to have the same
    // length.
    const std::size_t rows = frequencies.size();
    // Counting values 1..rows, e.g. {1, 2, 3} for three rows, so each column shows its row at a
    // glance.
    Track counting(rows);
    for (std::size_t r = 0; r < rows; ++r)
        counting[r] = static_cast<double>(r + 1);
    // Meta order is frequency, periods (all 1), time, matching the first three columns of
    // header().
    std::vector<Track> meta{frequencies, Track(rows, 1.0), times};
    // Any further declared meta columns, such as wave_id and wave_size, are filled with -1, so
    // every row starts with no wave.
    while (meta.size() < h.columns.size())
        meta.push_back(Track(rows, -1.0));
    // Constructor argument order: header, impedance block, sync path block, waves, async path
    // block, potentiostat block, meta, JobInfo. Here |Z| counts up with phase 0, voltage dc and
    // amplitude and current dc count up, temperature counts up and bias is 0.5.
    return EisDataset(std::move(h), Block{{counting, Track(rows, 0.0)}},
                      Block{{counting, counting}, {counting}}, std::move(waves), Block{{counting}},
                      Block{{Track(rows, 0.5)}}, std::move(meta), JobInfo());
}

// A default dataset has no rows and no columns, and every lookup answers with a shared static
// constant.
TEST(EisDataset, DefaultDatasetAnswersEveryLookupWithItsConstants) {
    const EisDataset empty;
    EXPECT_EQ(empty.getRowCount(), 0u);
    const DatasetInfo info = empty.getInfo();
    EXPECT_EQ(info.type, DatasetType::AC);
    // With no rows there is no first time, so it is NaN rather than 0.
    EXPECT_TRUE(std::isnan(info.first_time_value));
    EXPECT_TRUE(empty.getPathsDimensions().empty());
    EXPECT_TRUE(empty.getImpedancesNames().empty());
    // Missing items come back as references to the static sentinels, so callers can test for them
    // by address.
    EXPECT_EQ(&empty.getPathData("voltage"), &EisDataset::INVALID_PATH);
    EXPECT_EQ(&empty.getImpedanceData(), &EisDataset::INVALID_IMPEDANCE_DATA);
    EXPECT_EQ(&empty.getPotentiostatData(), &EisDataset::INVALID_POTENTIOSTAT);
    EXPECT_EQ(&empty.getFrequencies(), &EisDataset::EMPTY_TRACK);
    EXPECT_EQ(&empty.getPathWaves(0), &EisDataset::EMPTY_TRACKWAVE);
    EXPECT_EQ(&empty.getWaveForRow(0, 0), &EisDataset::EMPTY_TRACK);
    // An empty dataset counts as consistent, so the default is a valid starting point for appends.
    EXPECT_TRUE(empty.hasConsistentShape());
    // The sentinels are chained: the invalid path's impedance view is the invalid impedance
    // itself, and both hold empty columns.
    EXPECT_TRUE(EisDataset::INVALID_PATH.getDcTrack().empty());
    EXPECT_EQ(&EisDataset::INVALID_PATH.getImpedanceData(), &EisDataset::INVALID_IMPEDANCE_DATA);
    EXPECT_TRUE(EisDataset::INVALID_IMPEDANCE_DATA.getCalculatedSpectra().empty());
}

TEST(EisDataset, ConstructionAddsWaveColumnsOnlyWhereTheLayoutLacksThem) {
    // Five rows, but each path holds only three waves, of 4, 6 and 2 samples, and the header
    // declares no wave_id column.
    const EisDataset d = dataset({100, 200, 300, 400, 500}, {0, 1, 2, 3, 4},
                                 Block{{Track(4), Track(6), Track(2)}, {Track(4), Track(6), Track(2)}});
    // Three declared meta columns plus two added by the constructor; the fourth is wave_id.
    ASSERT_EQ(d.getMetaDataHeader().size(), 5u);
    EXPECT_EQ(d.getMetaDataHeader()[3].dimension, "wave_id");
    // Added ids pair row r with wave r while waves last, here 0, 1 and 2, and the remaining rows
    // get -1.
    EXPECT_EQ(d.getWaveIds(), (Track{0, 1, 2, -1, -1}));
    // Sizes come from the wave lengths, 4, 6 and 2, and are 0 for rows without a wave.
    EXPECT_EQ(d.getWaveSizes(), (Track{4, 6, 2, 0, 0}));
    EXPECT_EQ(d.getWaveForRow(1, 1).size(), 6u);
    EXPECT_EQ(d.getWaveForRow("current", 2).size(), 2u);
    // Row 3 has wave id -1, so it has no wave.
    EXPECT_TRUE(d.getWaveForRow(0, 3).empty());
    // Path index 2 is past the two sync paths, so the answer is empty rather than an error.
    EXPECT_TRUE(d.getWaveForRow(2, 0).empty());
    // first_time_value is the first entry of the time track, 0 here.
    EXPECT_EQ(d.getInfo().first_time_value, 0.0);

    // One meta column fewer than the header declares, or a wave_id column already there: nothing added.
    LiveDataHeaderEis h = header();
    // Only two meta tracks for the three declared columns, so the constructor adds neither wave_id
    // nor a wave_size column.
    EisDataset short_(std::move(h), {}, {}, Block{{Track(4)}}, {}, {}, {Track{1, 2}, Track{1, 1}}, JobInfo());
    EXPECT_EQ(short_.getMetaDataHeader().size(), 3u);
    EXPECT_TRUE(short_.getWaveIds().empty());
    // The header already declares wave_id, so the constructor adds nothing; its -1 filler stays.
    const EisDataset declared =
        dataset({1, 2}, {0, 1}, Block{{Track(4)}, {Track(4)}},
                header({{"frequency", "Hz"}, {"periods", ""}, {"time", "s"}, {"wave_id", ""}}));
    EXPECT_EQ(declared.getMetaDataHeader().size(), 4u);
}

TEST(EisDataset, WaveIdsRoundHalvesAwayFromZeroAndTreatUnusableValuesAsNoWave) {
    // Halves round away from zero. NaN, infinities and 1e300, which lies beyond the int64 range,
    // all map to -1.
    const std::vector<std::pair<double, std::int64_t>> cases{
        {2.5, 3}, {-2.5, -3}, {-0.5, -1}, {1.0, 1}, {NaN, -1}, {INFINITY, -1}, {-INFINITY, -1}, {1e300, -1}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(EisDataset::waveIdFromValue(value), expected) << value;
    }
    // Two rows with wave_id values -1 and 0.5; each path holds two waves, of 3 and 5 samples.
    const EisDataset d(header({{"frequency", "Hz"}, {"periods", ""}, {"time", "s"}, {"wave_id", ""}}), {}, {},
                       Block{{Track(3), Track(5)}, {Track(3), Track(5)}}, {}, {},
                       {Track{1, 2}, Track{1, 1}, Track{0, 1}, Track{-1, 0.5}}, JobInfo());
    EXPECT_EQ(d.getWaveIdForRow(0), -1);
    // A row past the wave_id column uses its own row number as its wave id.
    EXPECT_EQ(d.getWaveIdForRow(7), 7); // beyond the column: the row itself
    EXPECT_TRUE(d.getWaveForRow(0, 0).empty());
    EXPECT_EQ(d.getWaveForRow(0, 1).size(), 5u); // 0.5 rounds to wave 1
}

// Three impedances are declared, the last one repeating the U/I pair of the second. An async path
// also reuses the sync name "voltage".
TEST(EisDataset, ViewsAreKeyedByPathNamesAndFoundInKeyOrder) {
    LiveDataHeaderEis h = header();
    h.impedances.clear();
    h.impedances.emplace_back("P:U2", "P:I", std::vector<ColumnHeader>{{"|impedance|", "Ohm"}}, "second");
    h.impedances.emplace_back("P:U", "P:I", std::vector<ColumnHeader>{{"|impedance|", "Ohm"}}, "");
    h.impedances.emplace_back("P:U", "P:I", std::vector<ColumnHeader>{{"|impedance|", "Ohm"}}, "duplicate");
    h.paths.push_back(path("P:U2", "U2", {{"dc", "V"}}));
    h.async_paths.push_back(path("P:X", "voltage", {{"dc", "V"}})); // a sync path's name: no view of its own
    EisDataset d(std::move(h), Block{{Track{1}}, {Track{2}}, {Track{3}}},
                 Block{{Track{1}, Track{1}}, {Track{2}}, {Track{9}}}, Block{{}, {}, {}},
                 Block{{Track{20}}, {Track{7}}}, Block{{Track{0.5}}}, {Track{10}, Track{1}, Track{0}},
                 JobInfo());

    // One entry per distinct pair of path names, sorted by key, so "U2" comes before "voltage" and
    // the duplicate pair appears only once.
    EXPECT_EQ(d.getImpedancesDimensions(),
              (std::vector<EisDataset::DimensionPair>{{"U2", "current"}, {"voltage", "current"}}));
    // The unnamed impedance is named from its uris with ':' shown as '.', and the duplicate's name
    // "duplicate" does not appear.
    EXPECT_EQ(d.getImpedancesNames(), (std::vector<std::string>{"second", "P.U/P.I"}));
    // Given only a denominator, the first impedance in key order is chosen, which is the U2 one.
    EXPECT_EQ(d.getImpedanceData("current").getNumerator(), "U2");
    // The duplicate pair resolves to the first impedance with it: its |impedance| is {2}, the
    // second block, not {9}.
    EXPECT_EQ(d.getImpedanceData("voltage", "current").getTrack("|impedance|"), (Track{2}));
    // Order matters: current over voltage was never declared.
    EXPECT_EQ(&d.getImpedanceData("current", "voltage"), &EisDataset::INVALID_IMPEDANCE_DATA);
    EXPECT_EQ(d.getImpedanceDataByName("second").getDenominator(), "current");
    // Sync and async path names in one sorted list, with "voltage" listed once.
    EXPECT_EQ(d.getPathsDimensions(), (std::vector<std::string>{"U2", "current", "temperature", "voltage"}));
    // The name resolves to the sync path: dc is {1}, not the async path's values.
    EXPECT_EQ(d.getPathData("voltage").getDcTrack(), (Track{1}));
    // The current path takes part as denominator in both distinct pairs.
    EXPECT_EQ(d.getPathData("current").getImpedancesData().size(), 2u);
    EXPECT_EQ(d.getPathData("current").getImpedanceData("voltage").getNumerator(), "voltage");
    EXPECT_EQ(d.getPathData("current").getImpedanceData().getNumerator(), "U2");
    EXPECT_EQ(d.getPathData("temperature").getTrack("value"), (Track{20}));
    // Async paths carry no waves.
    EXPECT_TRUE(d.getPathData("temperature").getWaves().empty());
    EXPECT_EQ(d.getPotentiostatData().getTrack("bias"), (Track{0.5}));
    EXPECT_EQ(d.getPotentiostatsIdentifiers(), (std::vector<std::string>{"POT"}));
    // A view reached through the pair equals the same view reached through its path.
    EXPECT_EQ(d.getImpedanceData("voltage", "current"), d.getPathData("voltage").getImpedanceData());
}

TEST(EisDataset, HeaderLookupsByImpedancePairAndPathDcDimension) {
    LiveDataHeaderEis h = header();
    // The extra U/I impedance repeats an existing pair, and the reversed I/U one has no columns.
    h.impedances.emplace_back("P:U", "P:I", std::vector<ColumnHeader>{{"|impedance|", "Ohm"}}, "again");
    h.impedances.emplace_back("P:I", "P:U", std::vector<ColumnHeader>{}, "");
    // A path without columns has no DC dimension; the paths after it are still found.
    h.paths.insert(h.paths.begin(), path("P:E", "empty", {}));
    h.async_paths.push_back(path("P:V", "second", {{"dc", "V"}}));
    const Track c{1, 2};
    // The blocks follow the declared column counts, including empty blocks for the column-less
    // impedance and path, so the shape stays consistent.
    const EisDataset d(std::move(h), Block{{c, c}, {c}, {}}, Block{{}, {c, c}, {c}}, Block{{}, {}, {}},
                       Block{{c}, {c}}, Block{{c}}, {c, c, c}, JobInfo());
    ASSERT_TRUE(d.hasConsistentShape());

    // Impedances are matched by their uris alone; the name is ignored, and the first match, index
    // 0, is returned.
    EXPECT_EQ(d.indexOfImpedance(ImpedanceDataHeader("P:U", "P:I", {}, "other name")), 0);
    EXPECT_EQ(d.indexOfImpedance(ImpedanceDataHeader("P:I", "P:U", {}, "")), 2);
    EXPECT_EQ(d.indexOfImpedance(ImpedanceDataHeader("P:U", "P:X", {}, "")), -1);
    // The DC column of every path is its first; "amplitude" is not a DC column.
    EXPECT_EQ(d.indexOfPathDimension("dc"), 1);
    EXPECT_EQ(d.indexOfPathDimension("amplitude"), -1);
    EXPECT_EQ(d.indexOfPathDimension(""), -1);
    // Async paths are searched the same way, by their first column: temperature's "value" at 0 and
    // the async "dc" at 1.
    EXPECT_EQ(d.indexOfAsyncPathDimension("value"), 0);
    EXPECT_EQ(d.indexOfAsyncPathDimension("dc"), 1);
    EXPECT_EQ(d.indexOfAsyncPathDimension("bias"), -1);
    // A default dataset has no paths or impedances, so every lookup gives -1.
    EXPECT_EQ(EisDataset().indexOfPathDimension("dc"), -1);
    EXPECT_EQ(EisDataset().indexOfImpedance(ImpedanceDataHeader()), -1);
}

TEST(EisDataset, ComplexImpedancesAndSpectraMatchHandComputedValues) {
    LiveDataHeaderEis h = header();
    // |Z| {1, 2, 3} with phase {0, pi, pi/2} gives z = |Z|·e^(i·phase): 1, -2 and 3i. Frequencies
    // are {10, 5, 10}.
    EisDataset d(std::move(h), Block{{Track{1, 2, 3}, Track{0, std::numbers::pi, std::numbers::pi / 2}}}, {},
                 {}, {}, {}, {Track{10, 5, 10}, Track{1, 1, 1}, Track{0, 1, 2}}, JobInfo());
    const auto z = d.getImpedanceData().getCalculatedComplexImpedanceTrack();
    ASSERT_EQ(z.size(), 3u);
    EXPECT_NEAR(z[0].real(), 1, 1e-12);
    EXPECT_NEAR(z[1].real(), -2, 1e-12);
    EXPECT_NEAR(z[1].imag(), 0, 1e-12);
    EXPECT_NEAR(z[2].real(), 0, 1e-12);
    EXPECT_NEAR(z[2].imag(), 3, 1e-12);
    // The spectrum is keyed by frequency: 5 maps to z[1], and the two rows at 10 collapse into one
    // key that holds the later row's z[2].
    const auto spectra = d.getImpedanceData().getCalculatedSpectra();
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_EQ(spectra.begin()->first, 5.0);
    EXPECT_EQ(spectra.begin()->second, z[1]);
    EXPECT_EQ(spectra.at(10.0), z[2]);
    // getImpedances(0) returns the same complex track; a missing impedance index gives an empty
    // one.
    EXPECT_EQ(d.getImpedances(0), z);
    EXPECT_TRUE(d.getImpedances(1).empty());

    // A NaN frequency is left out of the spectrum; unequal columns give nothing or stop at the shorter.
    LiveDataHeaderEis nanHeader = header();
    // The phase track is one entry short of |Z|.
    EisDataset withNan(std::move(nanHeader), Block{{Track{1, 2, 3}, Track{0, 0}}}, {}, {}, {}, {},
                       {Track{NaN, 5, 7}, Track{1, 1, 1}, Track{0, 1, 2}}, JobInfo());
    // The calculated track refuses unequal columns and returns nothing, while getImpedances(0)
    // pairs only the first two entries.
    EXPECT_TRUE(withNan.getImpedanceData().getCalculatedComplexImpedanceTrack().empty());
    EXPECT_EQ(withNan.getImpedances(0).size(), 2u);
    LiveDataHeaderEis nanHeader2 = header();
    // Without the NaN key only frequency 5 is left in the spectrum.
    EisDataset nanKey(std::move(nanHeader2), Block{{Track{1, 2}, Track{0, 0}}}, {}, {}, {}, {},
                      {Track{NaN, 5}, Track{1, 1}, Track{0, 1}}, JobInfo());
    const auto kept = nanKey.getImpedanceData().getCalculatedSpectra();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->first, 5.0);
}

// One live row with fixed column values (|Z| 1, phase 0, voltage 1 and 2, current 3, temperature
// 4, bias 5). Meta holds the given frequency, periods 1, time 0 and the device's wave id.
LiveDataRowEis row(double waveId, std::vector<std::vector<double>> waves, double frequency = 1.0) {
    return LiveDataRowEis({{1, 0}}, {{1, 2}, {3}}, std::move(waves), {{4}}, {{5}},
                          {frequency, 1, 0, waveId, static_cast<double>(waves.empty() ? 0 : 0)});
}

TEST(EisDataset, AppendedRowsDeduplicateWavesUnderLocalIds) {
    const LiveDataHeaderEis h =
        header({{"frequency", "Hz"}, {"periods", ""}, {"time", "s"}, {"wave_id", ""}, {"wave_size", ""}});
    // Empty dataset whose header has wave_id and wave_size, so appended rows keep their ids in the
    // meta columns.
    EisDataset d = dataset({}, {}, Block{{}, {}}, h);
    const std::uint64_t generation = d.getViewGeneration();
    // A reference into the view, held across the appends below.
    const Track& frequencies = d.getImpedanceData().getFrequencies();
    d.appendDataRow(row(7, {{}, {}}));         // id 7 before its wave arrives: no wave
    d.appendDataRow(row(7, {{1, 2}, {3, 4}})); // the wave of 7
    d.appendDataRow(row(7, {{}, {}}));         // refers to it
    d.appendDataRow(row(9, {{5}}));            // fewer waves than paths: still one entry per path
    d.appendDataRow(row(NaN, {{6}, {6}}));     // unusable id: no wave
    d.appendDataRow(row(-1, {{7}, {7}}));      // negative id: no wave
    EXPECT_EQ(d.getRowCount(), 6u);
    // Device ids are renumbered locally in order of first arrival: 7 becomes 0 and 9 becomes 1.
    // Rows without a usable wave get -1.
    EXPECT_EQ(d.getWaveIds(), (Track{-1, 0, 0, 1, -1, -1}));
    // Path 1 has no sample for wave 1, but still gets an empty entry, so every path's list stays
    // the same length.
    EXPECT_EQ(d.getPathWaves(0), (EisDataset::TrackWave{{1, 2}, {5}}));
    EXPECT_EQ(d.getPathWaves(1), (EisDataset::TrackWave{{3, 4}, {}}));
    EXPECT_TRUE(d.hasConsistentShape());
    // Plain appends keep the views: the reference taken before shows the new rows.
    EXPECT_EQ(d.getViewGeneration(), generation);
    EXPECT_EQ(frequencies.size(), 6u);

    // A dataset built with waves already held numbers new waves after them.
    EisDataset built = dataset({1, 2}, {0, 1}, Block{{Track{1}, Track{2}}, {Track{1}, Track{2}}}, h);
    built.appendDataRow(row(0, {{8}, {8}}));
    // The device id 0 is not reused; the new wave is numbered after the two held, as 2.
    EXPECT_EQ(built.getWaveIds().back(), 2);
    EXPECT_EQ(built.getPathWaves(1).back(), (Track{8}));

    // A row wider than the dataset rebuilds the views and leaves the shape inconsistent.
    LiveDataRowEis wide({{1, 0}, {2, 0}}, {{1, 2}, {3}}, {{}, {}}, {{4}}, {{5}}, {1, 1, 0, -1, 0});
    built.appendDataRow(wide);
    EXPECT_NE(built.getViewGeneration(), generation);
    EXPECT_FALSE(built.hasConsistentShape());
}

// Consistent means every column of every block and of meta has the row count, and no path holds
// more waves than there are rows.
TEST(EisDataset, ShapeCheck) {
    EisDataset good = dataset({1, 2, 3}, {0, 1, 2}, Block{{Track{1}}, {Track{1}}});
    EXPECT_TRUE(good.hasConsistentShape());
    LiveDataHeaderEis h = header();
    // The periods meta track has one entry while the other columns have two.
    EisDataset shortMeta(std::move(h), Block{{Track{1, 2}, Track{1, 2}}},
                         Block{{Track{1, 2}, Track{1, 2}}, {Track{1, 2}}}, Block{{}, {}},
                         Block{{Track{1, 2}}}, Block{{Track{1, 2}}}, {Track{1, 2}, Track{1}, Track{1, 2}},
                         JobInfo());
    EXPECT_FALSE(shortMeta.hasConsistentShape());
    // One row but two waves per path.
    EisDataset manyWaves = dataset({1}, {0}, Block{{Track{1}, Track{2}}, {Track{1}, Track{2}}});
    EXPECT_FALSE(manyWaves.hasConsistentShape());
}

// Everything a refused merge must leave as it was.
struct Snapshot {
    // Compares counts rather than contents for most parts; only the times and the measurement type
    // are compared in full.
    explicit Snapshot(const EisDataset& d)
        : rows(d.getRowCount()), meta(d.getMetaDataHeader().size()), times(d.getTimes()),
          waves(d.getPathWaves(0).size()), included(d.getIncludedDatasets().size()),
          type(d.getHeader().measurement_type) {}
    bool operator==(const Snapshot&) const = default;
    std::uint64_t rows;
    std::size_t meta;
    Track times;
    std::size_t waves;
    std::size_t included;
    std::string type;
};

// Merging b into a appends b's rows, continues the time and wave id sequences, and records each
// merged part.
TEST(EisDataset, MergeContinuesTimesAndWaveIdsAndRecordsEveryPart) {
    const LiveDataHeaderEis h =
        header({{"frequency", "Hz"}, {"periods", ""}, {"time", "s"}, {"wave_id", ""}, {"wave_size", ""}});
    EisDataset a = dataset({1, 2, 3, 4}, {0, 1, 2, 3},
                           Block{{Track{1}, Track{2}, Track{3}}, {Track{1}, Track{2}, Track{3}}}, h);
    // wave ids 0, 1, 2, -1 (the -1 filler above): set them as the device would
    a = EisDataset(LiveDataHeaderEis(h), Block{{Track{1, 2, 3, 4}, Track(4)}},
                   Block{{Track(4), Track(4)}, {Track(4)}},
                   Block{{Track{1}, Track{2}, Track{3}}, {Track{1}, Track{2}, Track{3}}}, Block{{Track(4)}},
                   Block{{Track(4)}},
                   {Track{1, 2, 3, 4}, Track(4), Track{0, 1, 2, 3}, Track{0, 1, 2, -1}, Track(4)}, JobInfo());
    LiveDataHeaderEis hb = h;
    hb.measurement_type = "GEIS";
    // Three rows, two waves, wave ids 0, 1 and -1, times 0 to 2, and the measurement type "GEIS".
    EisDataset b(std::move(hb), Block{{Track(3), Track(3)}}, Block{{Track(3), Track(3)}, {Track(3)}},
                 Block{{Track{4}, Track{5}}, {Track{4}, Track{5}}}, Block{{Track(3)}}, Block{{Track(3)}},
                 {Track(3), Track(3), Track{0, 1, 2}, Track{0, 1, -1}, Track(3)}, JobInfo());
    const std::uint64_t generation = a.getViewGeneration();
    // The second argument is the gap placed between a's last time and b's first time.
    ASSERT_TRUE(a.append(b, 0.5));
    // A merge rebuilds the views, unlike a plain append.
    EXPECT_NE(a.getViewGeneration(), generation);
    EXPECT_EQ(a.getRowCount(), 7u);
    // b's times 0, 1 and 2 continue from a's last time 3 plus the gap 0.5: 3.5, 4.5 and 5.5.
    EXPECT_EQ(a.getTimes(), (Track{0, 1, 2, 3, 3.5, 4.5, 5.5}));
    // b's ids are offset by the three waves a held (0→3, 1→4), and -1 stays -1.
    EXPECT_EQ(a.getWaveIds(), (Track{0, 1, 2, -1, 3, 4, -1}));
    EXPECT_EQ(a.getPathWaves(0), (EisDataset::TrackWave{{1}, {2}, {3}, {4}, {5}}));
    EXPECT_EQ(a.getWaveForRow(1, 5), (Track{5}));
    // Differing measurement types give a combined type; the short type stays that of a.
    EXPECT_EQ(a.getHeader().measurement_type, "EIS Combined");
    EXPECT_EQ(a.getHeader().measurement_type_short, "eis");
    EXPECT_TRUE(a.hasConsistentShape());
    EXPECT_EQ(a.getPathData("current").getDcTrack().size(), 7u);
    // A row appended live after the merge gets a wave id after every wave held.
    a.appendDataRow(row(0, {{9}, {9}}));
    // Five waves are held after the merge, so the new wave gets id 5.
    EXPECT_EQ(a.getWaveIds().back(), 5);

    EisDataset c = dataset({9}, {0}, Block{{}, {}}, h);
    ASSERT_TRUE(a.append(c, 0.0));
    // Parts are recorded at their own size: a's original 4 rows, b's GEIS rows and c's single row.
    ASSERT_EQ(a.getIncludedDatasets().size(), 3u);
    EXPECT_EQ(a.getIncludedDatasets()[0].num_rows, 4u);
    EXPECT_EQ(a.getIncludedDatasets()[1].job_type, "GEIS");
    EXPECT_EQ(a.getIncludedDatasets()[2].num_rows, 1u);

    // Wave lists of unequal length: the appended waves land after the longest, in every path.
    EisDataset uneven =
        dataset({1, 2, 3}, {0, 1, 2}, Block{{Track{1}, Track{2}}, {Track{1}, Track{2}, Track{3}}}, h);
    EisDataset one(LiveDataHeaderEis(h), Block{{Track(1), Track(1)}}, Block{{Track(1), Track(1)}, {Track(1)}},
                   Block{{Track{7}}, {Track{8}}}, Block{{Track(1)}}, Block{{Track(1)}},
                   {Track(1), Track(1), Track{0}, Track{0}, Track(1)}, JobInfo());
    ASSERT_TRUE(uneven.append(one, 0.0));
    // New ids start after the longest list (3). The shorter path 0 must reach index 3 as well, so
    // that row 3 finds {7} there.
    EXPECT_EQ(uneven.getWaveIds().back(), 3);
    EXPECT_EQ(uneven.getWaveForRow(0, 3), (Track{7}));
    EXPECT_EQ(uneven.getWaveForRow(1, 3), (Track{8}));

    // Appending a dataset to itself doubles it.
    EisDataset self = dataset({1, 2}, {0, 1}, Block{{}, {}}, h);
    // Appending to itself must work from the rows as they were, not from rows added during the
    // copy. The times 0, 1 follow on at 1 + 0 gap.
    ASSERT_TRUE(self.append(self, 0.0));
    EXPECT_EQ(self.getTimes(), (Track{0, 1, 1, 2}));
    EXPECT_TRUE(self.hasConsistentShape());
}

TEST(EisDataset, RefusedMergesLeaveTheDataAsItWas) {
    // A fresh three-row dataset for each case, so no case sees another case's changes.
    const auto base = [] {
        return dataset({1, 2, 3}, {0, 1, 2});
    };
    struct Case {
        const char* what;
        EisDataset other;
    };
    LiveDataHeaderEis otherUri = header();
    otherUri.paths[1].uri = "P:I2";
    LiveDataHeaderEis otherImpedanceColumns = header();
    otherImpedanceColumns.impedances[0].columns[1] = {"phase", "deg"};
    LiveDataHeaderEis otherMeta = header({{"frequency", "Hz"}, {"periods", ""}, {"duration", "s"}});
    std::vector<Case> cases;
    // Each case differs from the base in one respect: no rows, a sync path uri, an impedance
    // column unit, a meta column name, or more waves than rows.
    cases.push_back({"no rows", dataset({}, {})});
    cases.push_back({"sync path uri", dataset({4}, {0}, Block{{}, {}}, otherUri)});
    cases.push_back({"impedance column", dataset({4}, {0}, Block{{}, {}}, otherImpedanceColumns)});
    cases.push_back({"meta column", dataset({4}, {0}, Block{{}, {}}, otherMeta)});
    cases.push_back(
        {"shape",
         dataset({4, 5}, {0, 1}, Block{{Track{1}, Track{2}, Track{3}}, {Track{1}, Track{2}, Track{3}}})});
    for (const Case& c : cases) {
        EisDataset d = base();
        const Snapshot before(d);
        // A refused merge returns false and leaves rows, meta, times, waves, included parts and
        // type untouched.
        EXPECT_FALSE(d.append(c.other, 1.0)) << c.what;
        EXPECT_EQ(Snapshot(d), before) << c.what;
        EXPECT_TRUE(d.hasConsistentShape()) << c.what;
    }
}

TEST(EisDataset, AnEmptyDatasetTakesADifferentOneOverWholeWithItsOwnViews) {
    LiveDataHeaderEis otherUri = header();
    otherUri.paths[1].uri = "P:I2";
    // Its current path has a different uri, so a merge into a non-empty dataset would be refused.
    auto source = std::make_unique<EisDataset>(dataset({4, 5}, {0, 1}, Block{{}, {}}, otherUri));
    EisDataset empty;
    // An empty target takes the source whole, its layout included, instead of checking it against
    // its own.
    ASSERT_TRUE(empty.append(*source, 3.0));
    source.reset(); // the copy's views must not refer to the source's columns
    EXPECT_EQ(empty.getRowCount(), 2u);
    EXPECT_EQ(empty.getTimes(), (Track{0, 1}));
    EXPECT_EQ(empty.getPathData("current").getDcTrack(), (Track{1, 2}));
    // The copy's own times (0, 1) and frequencies (4, 5) are kept; the gap of 3.0 does not shift
    // them.
    EXPECT_EQ(empty.getImpedanceData().getFrequencies(), (Track{4, 5}));

    const EisDataset copy(empty);
    // Copies get their own columns: the same path's dc track sits at a different address but holds
    // equal data.
    EXPECT_NE(&copy.getPathData("current").getDcTrack(), &empty.getPathData("current").getDcTrack());
    EXPECT_EQ(copy.getPathData("current"), empty.getPathData("current"));
}

} // namespace
