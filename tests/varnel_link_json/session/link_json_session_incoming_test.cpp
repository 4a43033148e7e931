// Parsing and dispatch of incoming frames, the event-handler table and the download slot. These drive the
// session's hooks directly; no connection is needed.

#include "sessiontestsupport.h"

#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjobfeatures.h"

#include <boost/json/serialize.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace json = boost::json;

namespace {

// Collects every event object that reaches its handler. The handler is a shared pointer, so a
// session can register it and later clear it by identity.
struct Recorder {
    std::vector<json::object> seen;
    // The lambda captures this, so the Recorder must stay in place for as long as a session can
    // call the handler.
    LinkJsonSession::RawEventHandlerPtr handler = std::make_shared<LinkJsonSession::RawEventHandler>(
        [this](const json::object& event) { seen.push_back(event); });
};

// Builds an EVENT message whose event has the given type and x:1. For example, "UNKNOWN" gives
// {"type":"EVENT","event":{"type":"UNKNOWN","x":1}}.
std::string eventText(std::string_view type) {
    return std::string(R"({"type":"EVENT","event":{"type":")") + std::string(type) + R"(","x":1}})";
}

} // namespace

TEST(SessionIncoming, ParseOptionsAndDiagnostics) {
    // The session is constructed with a null argument. Frames are fed straight into its dispatch
    // hooks, so no transport is involved.
    LinkJsonSession session(nullptr);
    Recorder rows;
    session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, rows.handler);

    // Trailing commas, comments and NaN/Infinity are accepted; the handler gets the "event" object only.
    testing::internal::CaptureStderr();
    // Stderr is captured to show that this lenient message produces no diagnostic at all.
    session.dispatchIncommingJson(R"({"type":"EVENT",/* c */"event":{"type":"LIVE_DATA_ROWS",)"
                                  R"("data":[[1,2,],[NaN,Infinity,-Infinity,],],},})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(rows.seen.size(), 1u);
    // The handler receives the inner event object, whose own type is LIVE_DATA_ROWS, and not the
    // outer message.
    EXPECT_EQ(rows.seen[0].at("type"), "LIVE_DATA_ROWS");
    const json::array& data = rows.seen[0].at("data").as_array();
    ASSERT_EQ(data.size(), 2u);
    const json::array& nonFinite = data[1].as_array();
    EXPECT_TRUE(std::isnan(nonFinite.at(0).as_double()));
    EXPECT_EQ(nonFinite.at(1).as_double(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(nonFinite.at(2).as_double(), -std::numeric_limits<double>::infinity());

    // 32 brackets nested inside the outer object make 33 levels, one past the parser's limit, so
    // the text is reported as a parse issue.
    std::string deep = R"({"type":"EVENT","event":)";
    for (int i = 0; i < 32; ++i) {
        deep += "[";
    }
    deep += std::string(32, ']') + "}";
    // err is the expected prefix of stderr, since the parser's own message follows it. out is the
    // exact expected stdout.
    struct Case {
        std::string text;
        std::string err;
        std::string out;
    };
    // A non-object top level, a non-text type and a missing type all report a missing 'type'. An
    // unknown message type goes to stdout. An unknown event type or a non-object event is dropped
    // without any output.
    const Case cases[] = {
        {deep, "issue parsing incomming json ", ""},
        {"{not json", "issue parsing incomming json ", ""},
        {"[1,2]", "missing property 'type'\n", ""},
        {R"({"type":5})", "missing property 'type'\n", ""},
        {R"({"event":{}})", "missing property 'type'\n", ""},
        {R"({"type":"event"})", "", "received unknown type\"event\"\n"},
        {eventText("NO_SUCH_EVENT"), "", ""},
        {R"({"type":"EVENT","event":"LIVE_DATA_ROWS"})", "", ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        session.dispatchIncommingJson(c.text);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the prefix is compared. The empty() check ensures that cases expecting silence
        // print nothing at all.
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << c.text;
        EXPECT_EQ(err.empty(), c.err.empty()) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
    // None of the faulty frames reached the rows handler; the only one it saw is the first, valid
    // message.
    EXPECT_EQ(rows.seen.size(), 1u);
}

TEST(SessionIncoming, LoneSurrogatesDoNotCostTheMessage) {
    // Valid JSON by its grammar: a reply, a JOB_DONE and an event holding a lone surrogate escape still
    // reach the caller waiting for them.
    LinkJsonSession session(nullptr);
    Recorder log;
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_JOB, log.handler);
    std::vector<json::object> replies;
    std::vector<json::object> jobsDone;
    // The pending request is registered under "r-1" with a 60000 time-out, so only the dispatched
    // reply below can complete it.
    session.addPendingRequest(
        "r-1", [&](const json::object& reply) { replies.push_back(reply); }, 60000);
    session.addPendingJob(
        "j-1", [&](const json::object& message) { jobsDone.push_back(message); }, nullptr);

    testing::internal::CaptureStderr();
    session.dispatchIncommingJson(R"({"type":"REPLY","request_id":"r-1","status":"SUCCESS","v":"\ud800"})");
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","request_id":"j-1","note":"a\udc00"})");
    session.dispatchIncommingJson(
        R"({"type":"EVENT","event":{"type":"MESSAGE_FROM_JOB","message":"\udbff!"}})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].at("v").as_string(), "\xEF\xBF\xBD");
    ASSERT_EQ(jobsDone.size(), 1u);
    EXPECT_EQ(jobsDone[0].at("note").as_string(), "a\xEF\xBF\xBD");
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].at("message").as_string(), "\xEF\xBF\xBD!");
}

TEST(SessionIncoming, RawHandlerIdentityAndClearing) {
    LinkJsonSession session(nullptr);
    Recorder shared;
    Recorder unknown;
    session.setEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, shared.handler);
    // The same handler is registered twice for one type and then once for a second type.
    session.setEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, shared.handler);
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, shared.handler);
    session.setEventHandler(EventTypeEnum::UNKNOWN, unknown.handler);

    session.dispatchIncommingJson(eventText("JOB_STATUS_UPDATE"));
    session.dispatchIncommingJson(eventText("MESSAGE_FROM_SERVER"));
    session.dispatchIncommingJson(eventText("UNKNOWN"));
    EXPECT_EQ(shared.seen.size(), 2u); // once per event, although registered twice for one type
    EXPECT_EQ(unknown.seen.size(), 1u);

    Recorder never;
    session.clearEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, never.handler); // not registered: no effect
    // Clearing the handler under a type it was never registered for leaves its other registrations
    // alone.
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_WAVES, shared.handler);
    session.dispatchIncommingJson(eventText("JOB_STATUS_UPDATE"));
    // The count rises from 2 to 3, so the JOB_STATUS_UPDATE registration survived both clears
    // above.
    EXPECT_EQ(shared.seen.size(), 3u);

    // Clearing by the same pointer removes the registration, even though it was added twice.
    session.clearEventHandler(EventTypeEnum::JOB_STATUS_UPDATE, shared.handler);
    session.dispatchIncommingJson(eventText("JOB_STATUS_UPDATE"));
    session.dispatchIncommingJson(eventText("MESSAGE_FROM_SERVER"));
    EXPECT_EQ(shared.seen.size(), 4u); // only the other type still reaches it
}

TEST(SessionIncoming, HandlerObjectsRegisterOnceAndClearByIdentity) {
    LinkJsonSession session(nullptr);
    int calls = 0;
    auto handler = VarnelLinkEventHandler::makeJobDoneEventHandler([&](const JobInfo&) { ++calls; });
    session.setEventHandler(handler);
    testing::internal::CaptureStderr();
    // Registering the same object again only prints a diagnostic. The single call counted below
    // shows it was not added twice.
    session.setEventHandler(handler);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "event handler already set\n");

    // This is a JOB_DONE with a text request_id and a job_info, which the job-done handler object
    // receives.
    const std::string done = R"({"type":"JOB_DONE","request_id":"r","job_info":{"job_id":"job-1"}})";
    session.dispatchIncommingJson(done);
    EXPECT_EQ(calls, 1);
    // A JOB_DONE whose identifier is not a text reaches nobody.
    session.dispatchIncommingJson(R"({"type":"JOB_DONE","request_id":7,"job_info":{"job_id":"job-1"}})");
    EXPECT_EQ(calls, 1);

    // Clearing uses the same pointer that was registered.
    session.clearEventHandler(handler);
    session.dispatchIncommingJson(done);
    EXPECT_EQ(calls, 1);

    // A handler built around an empty callback is kept away from the events.
    session.setEventHandler(VarnelLinkEventHandler::makeJobDoneEventHandler(nullptr));
    // Dispatching JOB_DONE with that handler registered must not throw.
    EXPECT_NO_THROW(session.dispatchIncommingJson(done));
}

TEST(SessionIncoming, AHandlerThatThrowsCostsOnlyItsOwnCall) {
    // A job's rows handler throws on a rows event without "data"; whatever a handler throws, the handlers
    // after it still get the event and nothing leaves the dispatch.
    DcMeasurementJobFeatures features(DcLiveDataCallbackList{});
    // There are two throwers: a real rows handler that throws on an event without data, and one
    // that throws a plain int rather than an exception object.
    const std::function<void(const json::object&)> throwers[] = {
        [&](const json::object& event) { features.rowEventHandler(event); },
        [](const json::object&) { throw 1; },
    };
    for (const auto& thrower : throwers) {
        LinkJsonSession session(nullptr);
        Recorder recorder;
        std::vector<std::vector<double>> facadeRows;
        auto first = std::make_shared<LinkJsonSession::RawEventHandler>();
        auto second = std::make_shared<LinkJsonSession::RawEventHandler>();
        // Handlers run in the order of their addresses: the thrower goes first.
        if (second.get() < first.get()) {
            std::swap(first, second);
        }
        *first = thrower;
        *second = *recorder.handler;
        // Both raw handlers are registered under one type. After the swap, first holds the lower
        // address, which gives the thrower its turn first.
        session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, first);
        session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, second);
        // A handler object for rows is also registered. It must still receive the rows of the
        // second event.
        session.setEventHandler(VarnelLinkEventHandler::makeLiveDataRowsEventHandler(
            [&](const std::vector<std::vector<double>>& rows) { facadeRows = rows; }));

        testing::internal::CaptureStderr();
        // This event has no "data", so the thrower throws. The recorder must still get the event,
        // and dispatch must not throw.
        EXPECT_NO_THROW(
            session.dispatchIncommingJson(R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS"}})"));
        EXPECT_NO_THROW(session.dispatchIncommingJson(
            R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS","data":[[1,2]]}})"));
        // Whatever was written to stderr is discarded. Only the containment of the throws is
        // checked.
        testing::internal::GetCapturedStderr();
        // The recorder received both events, including the one on which the thrower threw.
        EXPECT_EQ(recorder.seen.size(), 2u);
        // Only the second event carried rows, so the handler object keeps exactly [[1, 2]].
        EXPECT_EQ(facadeRows, (std::vector<std::vector<double>>{{1, 2}}));
    }
}

TEST(SessionIncoming, BinaryFramesGoToTheOnePendingDownload) {
    LinkJsonSession session(nullptr);
    // No download is pending here, so the frame has no handler to reach.
    session.dispatchIncommingBinary("dropped"); // nobody waits: nothing happens

    std::vector<std::pair<std::string, std::optional<ErrorObject>>> first;
    std::vector<std::pair<std::string, std::optional<ErrorObject>>> second;
    auto a = std::make_shared<LinkJsonSession::DownloadHandler>(
        [&](std::string&& bytes, std::optional<ErrorObject> error) {
            first.emplace_back(std::move(bytes), error);
        });
    auto b = std::make_shared<LinkJsonSession::DownloadHandler>(
        [&](std::string&& bytes, std::optional<ErrorObject> error) {
            second.emplace_back(std::move(bytes), error);
        });
    session.setPendingDownload(a);
    session.setPendingDownload(b); // replaces the first, which is never called
    session.dispatchIncommingBinary("payload");
    // The slot empties after delivering one frame, so "late" is dropped.
    session.dispatchIncommingBinary("late");
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].first, "payload");
    // The bytes arrived without any accompanying error.
    EXPECT_FALSE(second[0].second.has_value());
}

TEST(SessionIncoming, DownloadTimesOutOnTheWatchdogAndALateFrameIsDropped) {
    LinkJsonSession session(nullptr);
    // The download time-out is shortened to 50 ms so that the watchdog fires quickly.
    LinkJsonSessionTestAccess::setDownloadTimeout(session, 50ms);
    session.startWatchdog();
    std::promise<std::optional<ErrorObject>> outcome;
    std::atomic<int> calls{0};
    auto handler = std::make_shared<LinkJsonSession::DownloadHandler>(
        [&](std::string&&, std::optional<ErrorObject> error) {
            // Only the first call sets the promise, since a second set_value would throw. The
            // counter records whether any further call happened.
            if (calls++ == 0) {
                outcome.set_value(error);
            }
        });
    session.setPendingDownload(handler);
    // Blocks until the watchdog reports on the pending download.
    const auto error = outcome.get_future().get();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT);
    // After the time-out the slot is empty, so this frame reaches no handler and the count stays
    // at 1.
    session.dispatchIncommingBinary("late");
    EXPECT_EQ(calls.load(), 1);
    session.stopWatchdog();
}
