/*
 * Drives DcMeasurementJobFeatures and AcMeasurementJobFeatures directly with parsed event objects
 * and records what their live-data callbacks receive. Each event handler decodes its event, keeps
 * the header when the event is a header, and then calls the registered callbacks in order with one
 * message whose kind tells which parts carry data. Parts an event does not carry point at the
 * shared DUMMY_ROWS, DUMMY_ROW or DUMMY_WAVES objects. Further tests cover malformed events,
 * throwing callbacks, empty callback targets and the DcLiveDataHandler hooks that split messages
 * by kind.
 */
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjobfeatures.h"
#include "varnel_link_json/jobs/common/live_data/dclivedatahandler.h"
#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjobfeatures.h"

#include <boost/json/parse.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Rows = std::vector<std::vector<double>>;

// Unwraps the parsed value as an object; as_object throws if the text is not a JSON object, and
// the object is copied into the return value.
boost::json::object event(const char* json) {
    return boost::json::parse(json).as_object();
}

// A DC header event with three columns. The first column's urn is empty, which the test expects to
// be kept as an empty text.
const char* const DC_HEADER = R"({"type":"LIVE_DATA_HEADER","job_info":{},"header":{
    "measurement_type":"Cyclic Voltammetry","measurement_type_short":"CV",
    "columns":{"dimensions":["t","E","I"],"units":["s","V","A"],"urns":["","u:e","u:i"]}}})";

// What one callback saw, copied while the message was alive.
struct DcSeen {
    DcLiveDataMessage::Kind kind;
    std::vector<ColumnHeader> columns;
    Rows rows;
    // Address of the delivered rows, kept so a test can tell the shared DUMMY_ROWS apart from rows
    // decoded from an event.
    const void* rowsAddress;
};

struct DcRecorder {
    std::vector<DcSeen> seen;
    // The lambda captures this, so the recorder must outlive every call made through the returned
    // callback.
    DcLiveDataCallback callback() {
        return [this](const DcLiveDataMessage& m) {
            // Columns and rows are copied by value; only the rows address is kept as a pointer.
            seen.push_back({m.kind, m.header.columns, m.rows, &m.rows});
        };
    }
};

TEST(DcLiveDataFeature, DeliversHeaderRowsAndEndWithTheKeptHeader) {
    DcRecorder first;
    DcRecorder second;
    // One callback comes through the constructor and one through addLivedataEventHandler; both
    // must see the same four messages in the same order.
    DcMeasurementJobFeatures features(DcLiveDataCallbackList{first.callback()});
    features.addLivedataEventHandler(second.callback());

    features.headerEventHandler(event(DC_HEADER));
    features.rowEventHandler(event(R"({"type":"LIVE_DATA_ROWS","data":[[0,1.5,-2],[0.1,1.6,-3e-6]]})"));
    // An empty data array still produces a ROWS message, with no rows.
    features.rowEventHandler(event(R"({"type":"LIVE_DATA_ROWS","data":[]})"));
    features.finishedEventHandler(event(R"({"type":"LIVE_DATA_FINISHED"})"));

    for (const DcRecorder* recorder : {&first, &second}) {
        ASSERT_EQ(recorder->seen.size(), 4u);
        const auto& s = recorder->seen;
        EXPECT_EQ(s[0].kind, DcLiveDataMessage::Kind::HEADER);
        EXPECT_EQ(s[1].kind, DcLiveDataMessage::Kind::ROWS);
        EXPECT_EQ(s[2].kind, DcLiveDataMessage::Kind::ROWS);
        EXPECT_EQ(s[3].kind, DcLiveDataMessage::Kind::FINISHED);
        for (const DcSeen& one : s) {
            ASSERT_EQ(one.columns.size(), 3u);
            EXPECT_EQ(one.columns[2], ColumnHeader("I", "A", "u:i"));
        }
        // Header and finished messages carry no rows of their own, so they point at the shared
        // DUMMY_ROWS.
        EXPECT_EQ(s[0].rowsAddress, &DUMMY_ROWS);
        EXPECT_EQ(s[3].rowsAddress, &DUMMY_ROWS);
        // Integers such as 0 and -2 in the data arrive as doubles.
        EXPECT_EQ(s[1].rows, (Rows{{0, 1.5, -2}, {0.1, 1.6, -3e-6}}));
        EXPECT_TRUE(s[2].rows.empty());
    }
    // The kept header survives the finished event.
    EXPECT_EQ(features.getHeader().measurement_type_short, "CV");
}

// Before any header the features hold a default header with no columns, and rows are delivered
// against it.
TEST(DcLiveDataFeature, RowsBeforeAnyHeaderCarryTheEmptyHeader) {
    DcRecorder recorder;
    DcMeasurementJobFeatures features(DcLiveDataCallbackList{recorder.callback()});
    features.rowEventHandler(event(R"({"type":"LIVE_DATA_ROWS","data":[[1,2,3,4]]})"));
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_TRUE(recorder.seen[0].columns.empty());
    EXPECT_EQ(recorder.seen[0].rows, (Rows{{1, 2, 3, 4}})); // row length is not checked against the header
}

// Decoding happens before any callback runs, so a bad event neither reaches a callback nor
// replaces the kept header.
TEST(DcLiveDataFeature, MalformedEventsThrowBeforeAnyCallbackAndKeepTheHeader) {
    DcRecorder recorder;
    DcMeasurementJobFeatures features(DcLiveDataCallbackList{recorder.callback()});
    features.headerEventHandler(event(DC_HEADER));
    // Drops the header message so the final empty check covers only the malformed events.
    recorder.seen.clear();

    // A missing data member gives not_found, a data value or row that is not an array gives
    // not_array, and a non-number cell gives not_number.
    const std::pair<const char*, boost::json::error> rowsCases[] = {
        {R"({"type":"LIVE_DATA_ROWS"})", boost::json::error::not_found},
        {R"({"type":"LIVE_DATA_ROWS","data":[1]})", boost::json::error::not_array},
        {R"({"type":"LIVE_DATA_ROWS","data":{}})", boost::json::error::not_array},
        {R"({"type":"LIVE_DATA_ROWS","data":[[1,"x"]]})", boost::json::error::not_number},
    };
    for (const auto& [json, error] : rowsCases) {
        SCOPED_TRACE(json);
        try {
            features.rowEventHandler(event(json));
            ADD_FAILURE() << "accepted";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), boost::json::make_error_code(error));
        }
    }
    // A header event without a header member throws.
    EXPECT_THROW(features.headerEventHandler(event(R"({"type":"LIVE_DATA_HEADER"})")),
                 boost::system::system_error);
    // a column entry that is not a text
    EXPECT_THROW(features.headerEventHandler(event(R"({"type":"LIVE_DATA_HEADER","header":{
        "measurement_type":"x","measurement_type_short":"y","columns":{"dimensions":[1],"units":["s"]}}})")),
                 boost::system::system_error);
    // No callback ran for any of the throwing events.
    EXPECT_TRUE(recorder.seen.empty());
    // The header kept from before is unchanged by the failed header events.
    EXPECT_EQ(features.getHeader().measurement_type, "Cyclic Voltammetry");
    EXPECT_EQ(features.getHeader().columns.size(), 3u);
}

// Callbacks run in list order; an exception from one propagates out of the handler and the later
// callbacks are skipped.
TEST(DcLiveDataFeature, ACallbackThatThrowsEndsTheDeliveryOfThatEvent) {
    int firstCalls = 0;
    int thirdCalls = 0;
    DcMeasurementJobFeatures features(DcLiveDataCallbackList{
        [&](const DcLiveDataMessage&) { ++firstCalls; },
        [](const DcLiveDataMessage&) { throw std::runtime_error("user"); },
        [&](const DcLiveDataMessage&) { ++thirdCalls; },
    });
    // The finished handler accepts "{}" without checking the type text.
    EXPECT_THROW(features.finishedEventHandler(event("{}")), std::runtime_error);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(thirdCalls, 0);
}

TEST(DcLiveDataFeature, WithoutCallbacksEventsAreStillDecoded) {
    DcMeasurementJobFeatures features(DcLiveDataCallbackList{});
    features.headerEventHandler(event(DC_HEADER));
    EXPECT_EQ(features.getHeader().columns.size(), 3u);
    // Even with no callbacks the row data is decoded, so a row that is not an array still throws.
    EXPECT_THROW(features.rowEventHandler(event(R"({"data":[2]})")), boost::system::system_error);
}

// A list holding an empty std::function is refused by the constructor, and so is an empty callback
// passed on its own.
TEST(LiveDataFeatures, RefuseCallbacksWithoutTarget) {
    const DcLiveDataCallbackList dcList{[](const DcLiveDataMessage&) {}, DcLiveDataCallback()};
    EXPECT_THROW(DcMeasurementJobFeatures{dcList}, std::invalid_argument);
    // The check is made both for a list passed as a const lvalue and for a temporary list.
    EXPECT_THROW(DcMeasurementJobFeatures{DcLiveDataCallbackList(dcList)}, std::invalid_argument);
    DcMeasurementJobFeatures dc(DcLiveDataCallbackList{});
    EXPECT_THROW(dc.addLivedataEventHandler(DcLiveDataCallback()), std::invalid_argument);
    // A refused callback is not added.
    EXPECT_TRUE(dc.getCallbacks().empty());

    const AcLiveDataCallbackList acList{AcLiveDataCallback()};
    EXPECT_THROW(AcMeasurementJobFeatures{acList}, std::invalid_argument);
    EXPECT_THROW(AcMeasurementJobFeatures{AcLiveDataCallbackList(acList)}, std::invalid_argument);
    AcMeasurementJobFeatures ac(AcLiveDataCallbackList{});
    EXPECT_THROW(ac.addLivedataEventHandler(AcLiveDataCallback()), std::invalid_argument);
    EXPECT_TRUE(ac.getCallbacks().empty());
}

// Overrides the three hooks that DcLiveDataHandler calls for header, row and end messages, and
// records each call as text.
struct HookRecorder : DcLiveDataHandler {
    std::vector<std::string> calls;
    void processHeader(const LiveDataHeader& header) override {
        calls.push_back("header " + header.measurement_type);
    }
    void processDataRow(const std::vector<double>& row) override {
        // std::to_string of a double prints six decimal places, so 1 becomes "row 1.000000".
        calls.push_back("row " + std::to_string(row[0]));
    }
    void processEnd() override { calls.push_back("end"); }
};

TEST(DcLiveDataHandlerHooks, DispatchByKindAndRowByRow) {
    HookRecorder hooks;
    // std::ref makes the stored callback call hooks itself rather than a copy, so its calls list
    // fills up.
    DcMeasurementJobFeatures features(DcLiveDataCallbackList{std::ref(hooks)});
    features.headerEventHandler(event(DC_HEADER));
    // One ROWS message with two rows produces two processDataRow calls, one per row.
    features.rowEventHandler(event(R"({"data":[[1],[2]]})"));
    features.finishedEventHandler(event("{}"));

    const LiveDataHeader header;
    // Kind 3 is not one of the three DC kinds this test sends, and it adds nothing to calls.
    hooks(DcLiveDataMessage{static_cast<DcLiveDataMessage::Kind>(3), header, DUMMY_ROWS});
    EXPECT_EQ(hooks.calls,
              (std::vector<std::string>{"header Cyclic Voltammetry", "row 1.000000", "row 2.000000", "end"}));
}

// ---- impedance ----

const char* const AC_HEADER = R"({"type":"LIVE_DATA_HEADER_EIS","header":{
    "measurement_type":"Impedance","measurement_type_short":"EIS","meta":{"dimensions":["f"],"units":["Hz"]},
    "impedances":[],"paths":[],"async_paths":[],"potentiostats":[]}})";

// Holds the addresses of the delivered row and waves, to spot the shared empty objects, together
// with copies of the values inspected.
struct AcSeen {
    AcLiveDataMessage::Kind kind;
    std::string measurementType;
    const void* row;
    const void* waves;
    std::vector<double> meta;
    Rows paths;
    Rows waveSamples;
    std::uint64_t offset;
};

struct AcRecorder {
    std::vector<AcSeen> seen;
    AcLiveDataCallback callback() {
        return [this](const AcLiveDataMessage& m) {
            seen.push_back({m.kind, m.header.measurement_type, &m.row, &m.waves, m.row.getMeta(),
                            m.row.getPaths(), m.waves.getWaves(), m.waves.getOffset()});
        };
    }
};

// A ROW event that arrives before any header is still delivered, with the default header.
TEST(AcLiveDataFeature, DeliversEveryKindWithSharedEmptyObjectsForAbsentParts) {
    AcRecorder recorder;
    AcMeasurementJobFeatures features(AcLiveDataCallbackList{recorder.callback()});
    features.rowEisEventHandler(event(R"({"type":"LIVE_DATA_ROW_EIS","impedances":[],"paths":[[1,2]],
        "paths_waves":[],"async_paths":[],"potentiostats":[],"meta":[100]})"));
    features.headerEventHandler(event(AC_HEADER));
    features.rowEisEventHandler(event(R"({"type":"LIVE_DATA_ROW_EIS","impedances":[],"paths":[[3]],
        "paths_waves":[],"async_paths":[],"potentiostats":[],"meta":[10]})"));
    features.wavesEventHandler(event(R"({"type":"LIVE_DATA_WAVES","paths_waves":[[0.5]],"offset":2})"));
    features.finishedEventHandler(event(R"({"type":"LIVE_DATA_FINISHED"})"));

    const auto& s = recorder.seen;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].kind, AcLiveDataMessage::Kind::ROW);
    // The default header has an empty measurement type.
    EXPECT_EQ(s[0].measurementType, ""); // before the first header
    EXPECT_EQ(s[0].paths, (Rows{{1, 2}}));
    EXPECT_EQ(s[1].kind, AcLiveDataMessage::Kind::HEADER);
    EXPECT_EQ(s[2].kind, AcLiveDataMessage::Kind::ROW);
    EXPECT_EQ(s[2].meta, (std::vector<double>{10}));
    EXPECT_EQ(s[3].kind, AcLiveDataMessage::Kind::WAVES);
    EXPECT_EQ(s[3].waveSamples, (Rows{{0.5}}));
    EXPECT_EQ(s[3].offset, 2u);
    EXPECT_EQ(s[4].kind, AcLiveDataMessage::Kind::FINISHED);
    for (std::size_t i = 1; i < s.size(); ++i) {
        EXPECT_EQ(s[i].measurementType, "Impedance");
    }
    // Messages that are not WAVES carry the shared DUMMY_WAVES.
    for (std::size_t i : {1, 2, 4}) {
        EXPECT_EQ(s[i].waves, &DUMMY_WAVES);
    }
    // Messages that are not ROW carry the shared DUMMY_ROW.
    for (std::size_t i : {1, 3, 4}) {
        EXPECT_EQ(s[i].row, &DUMMY_ROW);
    }
}

// A missing or wrongly typed group gives empty parts without an error. A wrong element kind, a
// negative offset or a header event without its header throws.
TEST(AcLiveDataFeature, IncompleteEventsDeliverEmptyPartsAndWrongKindsThrow) {
    AcRecorder recorder;
    AcMeasurementJobFeatures features(AcLiveDataCallbackList{recorder.callback()});
    // No meta member here, so the whole row is empty even though paths has data.
    features.rowEisEventHandler(event(R"({"impedances":[],"paths":[[1]],"paths_waves":[],"async_paths":[],
        "potentiostats":[]})"));
    features.rowEisEventHandler(event(R"({"impedances":[],"paths":"x","paths_waves":[],"async_paths":[],
        "potentiostats":[],"meta":[]})"));
    // Without paths_waves the offset is not read, so it stays 0 rather than 4.
    features.wavesEventHandler(event(R"({"offset":4})"));
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_TRUE(recorder.seen[0].paths.empty());
    EXPECT_TRUE(recorder.seen[1].paths.empty());
    EXPECT_EQ(recorder.seen[2].kind, AcLiveDataMessage::Kind::WAVES);
    EXPECT_EQ(recorder.seen[2].offset, 0u);
    EXPECT_TRUE(recorder.seen[2].waveSamples.empty());

    EXPECT_THROW(features.rowEisEventHandler(event(R"({"impedances":[],"paths":["x"],"paths_waves":[],
        "async_paths":[],"potentiostats":[],"meta":[]})")),
                 boost::system::system_error);
    EXPECT_THROW(features.wavesEventHandler(event(R"({"paths_waves":[],"offset":-1})")),
                 boost::system::system_error);
    EXPECT_THROW(features.headerEventHandler(event(R"({"type":"LIVE_DATA_HEADER_EIS"})")),
                 boost::system::system_error);
    // None of the throwing events reached the callback.
    EXPECT_EQ(recorder.seen.size(), 3u);
}

} // namespace
