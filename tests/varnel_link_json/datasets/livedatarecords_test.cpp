/*
 * Reads LiveDataRowEis and LiveDataWavesEis from JSON through boost::json::value_to and checks the
 * resulting groups of numbers. The tests pin down two levels of leniency. A missing or wrongly
 * typed group, or a root that is not an object, yields an empty record without error. A wrong
 * element inside a present group, or a malformed count, throws a boost::system::system_error whose
 * code readError returns. The shared DUMMY_ROW and DUMMY_WAVES objects are checked to be empty.
 */
#include "varnel_link_json/jobs/ac/live_data/livedataroweis_json.h"
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis_json.h"

#include <boost/json/parse.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<double>>;

// Returns the code of the system_error thrown while reading, or a default code when reading
// succeeds.
template <typename Record> boost::system::error_code readError(const char* json) {
    try {
        (void)boost::json::value_to<Record>(boost::json::parse(json));
    } catch (const boost::system::system_error& e) {
        return e.code();
    }
    return {};
}

// True only when all six groups are empty.
bool isEmptyRow(const LiveDataRowEis& row) {
    return row.getImpedances().empty() && row.getPaths().empty() && row.getPathsWaves().empty() &&
           row.getAsyncPaths().empty() && row.getPotentiostats().empty() && row.getMeta().empty();
}

// Integers are stored as doubles, and inner arrays may differ in length or be empty.
TEST(LiveDataRowEisJson, ReadsEveryGroupWithIntegersAsDoubles) {
    const auto row = boost::json::value_to<LiveDataRowEis>(boost::json::parse(R"({
        "type":"LIVE_DATA_ROW_EIS",
        "impedances":[[1.5,2],[3]], "paths":[[5,-2]], "paths_waves":[[0.25,0.5,0.75],[]],
        "async_paths":[], "potentiostats":[[18446744073709551615]], "meta":[10,-3.5]})"));
    EXPECT_EQ(row.getImpedances(), (Rows{{1.5, 2.0}, {3.0}}));
    EXPECT_EQ(row.getPaths(), (Rows{{5.0, -2.0}}));
    EXPECT_EQ(row.getPathsWaves(), (Rows{{0.25, 0.5, 0.75}, {}}));
    EXPECT_TRUE(row.getAsyncPaths().empty());
    // The largest unsigned 64-bit integer rounds to the same nearest double as the literal it is
    // compared with.
    EXPECT_EQ(row.getPotentiostats(), (Rows{{18446744073709551615.0}}));
    EXPECT_EQ(row.getMeta(), (std::vector<double>{10.0, -3.5}));
}

// A meta that is not an array, a missing meta, paths given as text and an array root each give a
// wholly empty row. Groups that were well formed are dropped too.
TEST(LiveDataRowEisJson, IncompleteEventsGiveAnEmptyRowWithoutError) {
    const char* incomplete[] = {
        R"({"impedances":[],"paths":[],"paths_waves":[],"async_paths":[],"potentiostats":[],"meta":4})",
        R"({"impedances":[[1]],"paths":[[2]],"paths_waves":[],"async_paths":[],"potentiostats":[]})",
        R"({"impedances":[[1]],"paths":"x","paths_waves":[],"async_paths":[],"potentiostats":[],"meta":[]})",
        R"([1,2,3])",
    };
    for (const char* json : incomplete) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(isEmptyRow(boost::json::value_to<LiveDataRowEis>(boost::json::parse(json))));
    }
}

// Inside a present group each element must be an array of numbers; meta is one flat array, so a
// null in it gives not_number.
TEST(LiveDataRowEisJson, WrongElementKindsThrow) {
    EXPECT_EQ(readError<LiveDataRowEis>(R"({"impedances":[],"paths":[[1],2],"paths_waves":[],
        "async_paths":[],"potentiostats":[],"meta":[]})"),
              boost::json::error::not_array);
    EXPECT_EQ(readError<LiveDataRowEis>(R"({"impedances":[],"paths":["a"],"paths_waves":[],
        "async_paths":[],"potentiostats":[],"meta":[]})"),
              boost::json::error::not_array);
    EXPECT_EQ(readError<LiveDataRowEis>(R"({"impedances":[],"paths":[[1,"2"]],"paths_waves":[],
        "async_paths":[],"potentiostats":[],"meta":[]})"),
              boost::json::error::not_number);
    EXPECT_EQ(readError<LiveDataRowEis>(R"({"impedances":[],"paths":[],"paths_waves":[],
        "async_paths":[],"potentiostats":[],"meta":[1,null]})"),
              boost::json::error::not_number);
}

// offset and full_wave_size are optional unsigned counts. 3.0 is read as 3 and an absent
// full_wave_size gives 0.
TEST(LiveDataWavesEisJson, ReadsFragmentWithOptionalCounts) {
    const auto waves = boost::json::value_to<LiveDataWavesEis>(
        boost::json::parse(R"({"type":"LIVE_DATA_WAVES","paths_waves":[[4]],"offset":3.0})"));
    EXPECT_EQ(waves.getOffset(), 3u);
    EXPECT_EQ(waves.getFullWaveSize(), 0u);
    EXPECT_EQ(waves.getWaves(), (Rows{{4.0}}));

    const auto full = boost::json::value_to<LiveDataWavesEis>(
        boost::json::parse(R"({"paths_waves":[[1,2],[3,4]],"offset":256,"full_wave_size":1024})"));
    EXPECT_EQ(full.getOffset(), 256u);
    EXPECT_EQ(full.getFullWaveSize(), 1024u);
    EXPECT_EQ(full.getWaves(), (Rows{{1, 2}, {3, 4}}));
}

// The counts are read only when paths_waves is an array. Otherwise they stay 0, even when they are
// valid numbers or malformed.
TEST(LiveDataWavesEisJson, WithoutWaveArrayTheCountsAreNotRead) {
    for (const char* json :
         {R"({"offset":7,"full_wave_size":9})", R"({"paths_waves":{},"offset":"bad"})", "3"}) {
        SCOPED_TRACE(json);
        const auto waves = boost::json::value_to<LiveDataWavesEis>(boost::json::parse(json));
        EXPECT_EQ(waves.getOffset(), 0u);
        EXPECT_EQ(waves.getFullWaveSize(), 0u);
        EXPECT_TRUE(waves.getWaves().empty());
    }
}

// With paths_waves present, fractional or negative counts give not_exact and a text count gives
// not_number. Sample elements are checked like row groups.
TEST(LiveDataWavesEisJson, MalformedCountsAndSamplesThrow) {
    const std::pair<const char*, boost::json::error> cases[] = {
        {R"({"paths_waves":[[1]],"offset":3.5})", boost::json::error::not_exact},
        {R"({"paths_waves":[[1]],"offset":-1})", boost::json::error::not_exact},
        {R"({"paths_waves":[[1]],"offset":"3"})", boost::json::error::not_number},
        {R"({"paths_waves":[[1]],"full_wave_size":-4})", boost::json::error::not_exact},
        {R"({"paths_waves":[1]})", boost::json::error::not_array},
        {R"({"paths_waves":[[true]]})", boost::json::error::not_number},
    };
    for (const auto& [json, error] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(readError<LiveDataWavesEis>(json), error);
    }
}

TEST(LiveDataSharedEmptyObjects, AreEmpty) {
    EXPECT_TRUE(isEmptyRow(DUMMY_ROW));
    EXPECT_EQ(DUMMY_WAVES.getOffset(), 0u);
    EXPECT_EQ(DUMMY_WAVES.getFullWaveSize(), 0u);
    EXPECT_TRUE(DUMMY_WAVES.getWaves().empty());
}

} // namespace
