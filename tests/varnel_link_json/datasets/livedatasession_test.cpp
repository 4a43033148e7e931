// Live data through a session's own event dispatch: the text of an incoming frame reaches the features
// registered on it. No connection is made.
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjobfeatures.h"
#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjobfeatures.h"
#include "varnel_link_json/link_json_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string dcHeaderEvent(const char* type, const char* firstColumn) {
    return std::string(R"({"type":"EVENT","event":{"type":"LIVE_DATA_HEADER","job_info":{},"header":{
        "measurement_type":")") +
           type + R"(","measurement_type_short":"S",
        "columns":{"dimensions":[")" +
           firstColumn + R"("],"units":["s"]}}}})";
}

const char* const DC_ROWS = R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS","data":[[1],[2]]}})";
const char* const FINISHED = R"({"type":"EVENT","event":{"type":"LIVE_DATA_FINISHED","job_info":{}}})";
const char* const AC_ROW = R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROW_EIS","impedances":[],
    "paths":[],"paths_waves":[],"async_paths":[],"potentiostats":[],"meta":[1]}})";

struct Seen {
    std::vector<std::string> lines;
    DcLiveDataCallback dc() {
        return [this](const DcLiveDataMessage& m) {
            lines.push_back(std::to_string(static_cast<int>(m.kind)) + " " + m.header.measurement_type + " " +
                            std::to_string(m.rows.size()));
        };
    }
    AcLiveDataCallback ac() {
        return [this](const AcLiveDataMessage& m) {
            lines.push_back("ac " + std::to_string(static_cast<int>(m.kind)));
        };
    }
};

TEST(LiveDataOnSession, RegisteredFeaturesReceiveTheirEventKindsUntilRemoved) {
    LinkJsonSession session(nullptr);
    Seen dcSeen;
    Seen acSeen;
    DcMeasurementJobFeatures dc(DcLiveDataCallbackList{dcSeen.dc()});
    AcMeasurementJobFeatures ac(AcLiveDataCallbackList{acSeen.ac()});
    dc.setEventHandlers(session);
    ac.setEventHandlers(session);

    session.dispatchIncommingJson(dcHeaderEvent("cv", "t"));
    session.dispatchIncommingJson(DC_ROWS);
    session.dispatchIncommingJson(AC_ROW);
    session.dispatchIncommingJson(FINISHED); // both kinds share the end event
    EXPECT_EQ(dcSeen.lines, (std::vector<std::string>{"0 cv 0", "1 cv 2", "2 cv 0"}));
    EXPECT_EQ(acSeen.lines, (std::vector<std::string>{"ac 1", "ac 3"}));

    dc.removeEventHandlers(session);
    ac.removeEventHandlers(session);
    session.dispatchIncommingJson(DC_ROWS);
    session.dispatchIncommingJson(AC_ROW);
    session.dispatchIncommingJson(FINISHED);
    EXPECT_EQ(dcSeen.lines.size(), 3u);
    EXPECT_EQ(acSeen.lines.size(), 2u);
}

TEST(LiveDataOnSession, ASecondRunDoesNotInheritThePreviousHeader) {
    LinkJsonSession session(nullptr);
    Seen seen;
    DcMeasurementJobFeatures dc(DcLiveDataCallbackList{seen.dc()});
    dc.setEventHandlers(session);
    session.dispatchIncommingJson(dcHeaderEvent("first run", "t"));
    dc.removeEventHandlers(session);

    dc.setEventHandlers(session);
    session.dispatchIncommingJson(DC_ROWS);
    dc.removeEventHandlers(session);
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"0 first run 0", "1  2"}));
}

TEST(LiveDataOnSession, RemovingBeforeRegisteringAndCopiesChangeNothing) {
    LinkJsonSession session(nullptr);
    Seen seen;
    DcMeasurementJobFeatures dc(DcLiveDataCallbackList{seen.dc()});
    dc.removeEventHandlers(session); // nothing registered yet
    dc.setEventHandlers(session);

    // A copy does not own the original's registration: removing through it leaves the original registered.
    DcMeasurementJobFeatures copy(dc);
    copy.removeEventHandlers(session);
    session.dispatchIncommingJson(FINISHED);
    EXPECT_EQ(seen.lines.size(), 1u);
    dc.removeEventHandlers(session);
}

} // namespace
