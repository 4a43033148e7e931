// The typed event handlers: what each raw handler reads from an event and when it drops the event.

#include "varnel_link_json/events/varnellinkeventhandler.h"

#include "json_common/protocol/livedataheader.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace json = boost::json;

namespace {

// Hands one parsed JSON object straight to the handler's raw callback, with no transport in
// between. json::parse throws on malformed text, so every literal below must be valid JSON even
// when the handler is expected to drop it.
void deliver(const std::shared_ptr<VarnelLinkEventHandler>& handler, std::string_view text) {
    (*handler->getRawCallback())(json::parse(text).as_object());
}

} // namespace

// Of the five job-log events, only the first two reach the callback. A missing date_time, a
// numeric job_id and a message that is a plain string instead of an object each drop the event
// without a call, so calls ends with exactly two entries.
TEST(VarnelLinkEventHandler, LogMessagesArriveInCallbackOrderOrNotAtAll) {
    // Keeps copies of the callback's arguments so the checks can run after all deliveries have
    // finished.
    struct Call {
        std::string jobId;
        LogSeverityEnum severity;
        std::string dateTime;
        std::string message;
    };
    std::vector<Call> calls;
    auto jobLog = VarnelLinkEventHandler::makeJobLogMessageEventHandler(
        [&](const std::string& jobId, LogSeverityEnum severity, const std::string& dateTime,
            const std::string& message) {
            calls.push_back({jobId, severity, dateTime, message});
        });
    EXPECT_EQ(jobLog->getType(), EventTypeEnum::MESSAGE_FROM_JOB);
    deliver(jobLog, R"({"message":{"severity":"WARNING","job_id":"j-1","message":"hot","date_time":"t1"}})");
    // A NUL ends the text; an unknown level reads as DEBUG.
    deliver(jobLog,
            R"({"message":{"severity":"warning","job_id":"j-1","message":"a\u0000b","date_time":"t2"}})");
    deliver(jobLog, R"({"message":{"severity":"DEBUG","job_id":"j-1","message":"m"}})"); // no date_time
    deliver(jobLog,
            R"({"message":{"severity":"DEBUG","job_id":7,"message":"m","date_time":"t"}})"); // not a text
    // Here the message field is a string, not an object, so the handler finds none of the nested
    // fields it needs.
    deliver(jobLog, R"({"message":"flat"})");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].jobId, "j-1");
    EXPECT_EQ(calls[0].severity, LogSeverityEnum::WARNING);
    EXPECT_EQ(calls[0].dateTime, "t1");
    EXPECT_EQ(calls[0].message, "hot");
    EXPECT_EQ(calls[1].severity, LogSeverityEnum::DEBUG);
    EXPECT_EQ(calls[1].message, "a");

    // The server-log handler takes no job id. Its second event, with severity MESSAGE and no
    // date_time, is dropped, so only CRITICAL_ERROR is recorded.
    std::vector<LogSeverityEnum> serverLevels;
    auto serverLog = VarnelLinkEventHandler::makeLogMessageEventHandler(
        [&](LogSeverityEnum severity, const std::string&, const std::string&) {
            serverLevels.push_back(severity);
        });
    deliver(serverLog, R"({"message":{"severity":"CRITICAL_ERROR","message":"m","date_time":"t"}})");
    deliver(serverLog, R"({"message":{"severity":"MESSAGE","message":"m"}})");
    EXPECT_EQ(serverLevels, std::vector<LogSeverityEnum>{LogSeverityEnum::CRITICAL_ERROR});
}

// A status text the handler does not know, such as lowercase "running", still produces a call with
// UNKNOWN. A missing job_info drops the event entirely.
TEST(VarnelLinkEventHandler, StatusUpdatesAndJobInformation) {
    std::vector<std::pair<JobStatusEnum, std::string>> updates;
    auto status = VarnelLinkEventHandler::makeJobStatusUpdateEventHandler(
        [&](JobStatusEnum value, const JobInfo& info) { updates.emplace_back(value, info.job_id); });
    deliver(status, R"({"new_status":"FAILED","job_info":{"job_id":"job-1"}})");
    deliver(status, R"({"new_status":"running","job_info":{"job_id":"job-2"}})");
    deliver(status, R"({"new_status":"RUNNING"})");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0], std::make_pair(JobStatusEnum::FAILED, std::string("job-1")));
    EXPECT_EQ(updates[1], std::make_pair(JobStatusEnum::UNKNOWN, std::string("job-2")));

    std::vector<std::string> done;
    auto jobDone = VarnelLinkEventHandler::makeJobDoneEventHandler(
        [&](const JobInfo& info) { done.push_back(info.job_id); });
    auto finished = VarnelLinkEventHandler::makeLiveDataFinishedEventHandler(
        [&](const JobInfo& info) { done.push_back(info.job_id); });
    EXPECT_EQ(jobDone->getType(), EventTypeEnum::JOB_DONE);
    EXPECT_EQ(finished->getType(), EventTypeEnum::LIVE_DATA_FINISHED);
    // Extra top-level fields such as type and request_id do not stop JOB_DONE from reading
    // job_info.job_id.
    deliver(jobDone, R"({"type":"JOB_DONE","request_id":"r","job_info":{"job_id":"top-level"}})");
    deliver(finished, R"({"job_info":{"job_id":"finished"}})");
    // A job_info that is an array instead of an object is dropped, so done holds only two ids.
    deliver(finished, R"({"job_info":[]})");
    EXPECT_EQ(done, (std::vector<std::string>{"top-level", "finished"}));
}

// A batch reaches the callback only when data is non-empty and every element is an array of
// numbers. An empty inner row is kept, the integer 1 arrives as 1.0, and a single string or a bare
// number rejects the whole batch.
TEST(VarnelLinkEventHandler, LiveDataRowsAndHeaders) {
    std::vector<std::vector<std::vector<double>>> batches;
    auto rows = VarnelLinkEventHandler::makeLiveDataRowsEventHandler(
        [&](const std::vector<std::vector<double>>& data) { batches.push_back(data); });
    deliver(rows, R"({"data":[]})");
    deliver(rows, R"({"data":[[1,2.5],[]]})");
    deliver(rows, R"({"data":[[1,"x"]]})");
    deliver(rows, R"({"data":[1]})");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0], (std::vector<std::vector<double>>{{1.0, 2.5}, {}}));

    std::vector<std::size_t> columnCounts;
    auto header = VarnelLinkEventHandler::makeLiveDataHeaderEventHandler(
        [&](const LiveDataHeader& h, const JobInfo&) { columnCounts.push_back(h.getColumns().size()); });
    // The shared header prefix is left open after "columns": so each delivery can append its own
    // column object.
    const std::string columns =
        R"("measurement_type":"Cyclic Voltammetry","measurement_type_short":"CV","columns":)";
    deliver(header,
            R"({"header":{)" + columns + R"({"dimensions":["t","U"],"units":["s","V"]}},"job_info":{}})");
    deliver(header, R"({"header":{)" + columns + R"({"dimensions":["t"],"units":["s"]}}})"); // no job_info
    deliver(header,
            R"({"header":{)" + columns + R"({"dimensions":[1],"units":["s"]}},"job_info":{}})"); // rejected
    // Only the first header passes, and its two dimensions give two columns.
    EXPECT_EQ(columnCounts, std::vector<std::size_t>{2});

    // The EIS row with a two-number meta array is counted, while the otherwise identical row with
    // an empty meta is dropped.
    int eisRows = 0;
    auto eis =
        VarnelLinkEventHandler::makeLiveDataRowEisEventHandler([&](const LiveDataRowEis&) { ++eisRows; });
    const char* row =
        R"({"impedances":[[1]],"paths":[[1]],"paths_waves":[],"async_paths":[],"potentiostats":[],"meta":%s})";
    // 256 bytes holds the template with either meta value. A longer value would be cut off by
    // snprintf, and json::parse would then throw on the truncated text.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, row, "[1.0,2.0]");
    deliver(eis, buffer);
    std::snprintf(buffer, sizeof buffer, row, "[]");
    deliver(eis, buffer);
    EXPECT_EQ(eisRows, 1);
}
