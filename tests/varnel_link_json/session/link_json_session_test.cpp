// Requests, replies, time-outs and the connection lifecycle of the session against the workstation double.

#include "sessiontestsupport.h"

#include "json_common/configuration/device/workstation_info.h"
#include "json_common/logging/errorobject_json.h"
#include "support/httpidserver.h"

#include <boost/json/serialize.hpp>

#include <regex>
#include <utility>

namespace json = boost::json;

namespace {

const std::regex UUID_V4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

json::object statusRequest() {
    return json::object{{"do", "/status"}};
}

} // namespace

using SessionRequests = DoubleFixture;

// The same object is sent twice with "mine" as its identifier. Each text sent must still hold
// three keys with a fresh UUID in place of "mine", and each reply must carry the identifier
// actually sent. So replies are matched on the session's own identifier, never on the caller's.
TEST_F(SessionRequests, RequestCarriesFreshUuidAsLastKeyReplacingCallersId) {
    LinkJsonSession& s = connected();
    json::object request{{"do", "/status"}, {"request_id", "mine"}, {"x", 1}};
    const json::object first = s.sendRequest(request, -1);
    const json::object second = s.sendRequest(request, -1);
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(first));
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(second));

    // requestTexts gives the raw text of every frame the double received, in arrival order, so
    // index 0 is the first sendRequest.
    const auto texts = station->requestTexts();
    ASSERT_EQ(texts.size(), 2u);
    std::string ids[2];
    for (int i = 0; i < 2; ++i) {
        const json::object sent = json::parse(texts[i]).as_object();
        // Three keys, not four, shows that the identifier replaced the caller's "request_id"
        // rather than being added beside it.
        ASSERT_EQ(sent.size(), 3u);
        // Key order: the caller's keys, the identifier in the place of the caller's one.
        EXPECT_EQ((sent.begin())->key(), "do");
        ids[i] = std::string(sent.at("request_id").as_string());
        EXPECT_TRUE(std::regex_match(ids[i], UUID_V4)) << ids[i];
    }
    // The double echoes the identifier it received, so matching it here shows the blocking call
    // returned the reply to its own request.
    EXPECT_EQ(first.at("request_id").as_string(), ids[0]);
    EXPECT_EQ(second.at("request_id").as_string(), ids[1]);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], "mine");
}

// The whole serialized text is compared, so key order counts: the caller's keys stay in insertion
// order and request_id comes last. Its 36 characters are 32 hex digits plus four hyphens.
TEST_F(SessionRequests, RequestIdIsAppendedLastWhenTheCallerHasNone) {
    LinkJsonSession& s = connected();
    s.sendRequest(json::object{{"do", "/job/list"}, {"exclude_finished", true}}, -1);
    const std::string text = station->requestTexts().at(0);
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(^\{"do":"/job/list","exclude_finished":true,"request_id":"[0-9a-f-]{36}"\}$)")))
        << text;
}

// makeSession never connects, so there is no transport. The handler must run synchronously,
// exactly once, before sendRequest returns, with a FAILED reply built locally.
TEST_F(SessionRequests, WithoutTransportHandlerRunsBeforeReturnWithNotEstablished) {
    session = makeSession();
    int calls = 0;
    json::object seen;
    session->sendRequest(
        statusRequest(),
        [&](const json::object& reply) {
            ++calls;
            seen = reply;
        },
        100);
    EXPECT_EQ(calls, 1);
    // The locally built reply has exactly four keys, among them the type and status checked below
    // and an error that errorOf can read.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.at("type"), "REPLY");
    EXPECT_EQ(seen.at("status"), "FAILED");
    EXPECT_EQ(errorOf(seen).getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
    // The blocking overload without a time-out takes the same path and returns the same error at
    // once.
    EXPECT_EQ(errorOf(session->sendRequest(statusRequest())).getErrorCodeEnum(),
              ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
}

// The responder returns nullopt, so the double answers nothing. It hands the connection and the
// request identifier to the test, which sends the reply itself after the 100 ms time-out has
// fired.
TEST_F(SessionRequests, UnansweredRequestTimesOutOnceAndALateReplyIsDropped) {
    LinkJsonSession& s = connected();
    // Held back until the client has given up, then answered by the test.
    std::promise<std::pair<DoubleConnectionPtr, json::value>> held;
    station->setResponder("/status", [&](const json::object& request, const DoubleConnectionPtr& connection) {
        held.set_value({connection, request.at("request_id")});
        return std::nullopt;
    });
    std::atomic<int> calls{0};
    std::promise<json::object> first;
    const auto started = std::chrono::steady_clock::now();
    s.sendRequest(
        statusRequest(),
        [&](const json::object& reply) {
            // Only the first call sets the promise, since setting it again would throw. Any second
            // call is still counted, and the check at the end sees it.
            if (calls++ == 0) {
                first.set_value(reply);
            }
        },
        100);
    const json::object reply = first.get_future().get();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(errorOf(reply).getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT);
    // 350 ms leaves room for scheduling over the 100 ms limit while still proving the time-out and
    // not some later event ended the wait.
    EXPECT_LT(elapsed, 350ms);

    const auto [connection, requestId] = held.get_future().get();
    // A SUCCESS reply with the stale identifier arrives after its entry was removed by the
    // time-out.
    connection->sendText(
        json::serialize(json::object{{"type", "REPLY"}, {"request_id", requestId}, {"status", "SUCCESS"}}));
    // Replies arrive in order: once the next one is back, the late one has been dispatched.
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(s.sendRequest(json::object{{"do", "/id"}})));
    // Exactly one call, the time-out: the late SUCCESS reply found no pending entry and was
    // discarded instead of calling the handler again.
    EXPECT_EQ(calls.load(), 1);
}

// A time-out of 0 or -5 falls back to the 150 ms set on the session. The lower bound of 140 ms
// allows for clock granularity, and the upper bound shows the wait did not run far past it.
TEST_F(SessionRequests, NonPositiveTimeoutMeansTheSessionsRequestTimeout) {
    LinkJsonSession& s = connected();
    s.setRequestTimeout(150ms);
    station->setResponder("/status",
                          [](const json::object&, const DoubleConnectionPtr&) { return std::nullopt; });
    for (const std::int32_t timeout : {0, -5}) {
        const auto started = std::chrono::steady_clock::now();
        const json::object reply = s.sendRequest(statusRequest(), timeout);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(errorOf(reply).getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT) << timeout;
        EXPECT_GE(elapsed, 140ms) << timeout;
        EXPECT_LT(elapsed, 900ms) << timeout;
    }
}

// (2^32 + 50) ms is 4294967346 ms, and truncating it to 32 bits would leave 50 ms. The reply is
// delayed 300 ms, so a truncated limit would end the request too early.
TEST_F(SessionRequests, HugeRequestTimeoutIsClampedInsteadOfWrapping) {
    LinkJsonSession& s = connected();
    // 2^32 + 50 ms would narrow to 50 ms; the reply comes after 300 ms and must still be awaited.
    s.setRequestTimeout(std::chrono::milliseconds((std::int64_t{1} << 32) + 50));
    station->setReplyDelay("/status", 300ms);
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(s.sendRequest(statusRequest())));
}

// One reply has a numeric request_id and one has none. Neither may complete the pending "/status"
// request, so it can only end by its 200 ms time-out.
TEST_F(SessionRequests, RepliesWithoutTextRequestIdChangeNothing) {
    LinkJsonSession& s = connected();
    station->setResponder("/status", [](const json::object&, const DoubleConnectionPtr& connection) {
        connection->sendText(R"({"type":"REPLY","request_id":5,"status":"SUCCESS"})");
        connection->sendText(R"({"type":"REPLY","status":"SUCCESS"})");
        return std::nullopt;
    });
    EXPECT_EQ(errorOf(s.sendRequest(statusRequest(), 200)).getErrorCodeEnum(),
              ErrorCodeEnum::OPERATION_TIMED_OUT);
}

// With 600 s limits no timer can expire during the test. timeoutsHeld therefore drops to zero only
// if ending a request or a download removes its timer at once.
TEST_F(SessionRequests, TimeOutsOfEndedRequestsAndDownloadsAreReleasedAtOnce) {
    LinkJsonSession& s = connected();
    s.setRequestTimeout(600s);
    LinkJsonSessionTestAccess::setDownloadTimeout(s, 600s);
    // released polls for up to the default 2000 ms, because timers may be removed on the transport
    // thread just after the caller wakes.
    const auto released = [&] {
        return waitUntil([&] { return LinkJsonSessionTestAccess::timeoutsHeld(s) == 0; });
    };

    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(LinkJsonSession::wasSuccessful(s.sendRequest(statusRequest())));
    }
    EXPECT_TRUE(released()) << LinkJsonSessionTestAccess::timeoutsHeld(s) << " held after answered requests";

    // The double stores "abc" as a WAVE resource. retrieveFullResource must finish with no error
    // before the timer count is checked.
    Resource resource(station->addResource(json::object{{"type", "WAVE"}}, "abc"), ResourceTypeEnum::WAVE);
    std::string content;
    ASSERT_TRUE(s.retrieveFullResource(resource, content, 0).isNone());
    EXPECT_TRUE(released()) << LinkJsonSessionTestAccess::timeoutsHeld(s) << " held after a download";

    // Ended by a cancellation instead of a reply.
    station->setResponder("/status",
                          [](const json::object&, const DoubleConnectionPtr&) { return std::nullopt; });
    std::atomic<int> failed{0};
    for (int i = 0; i < 20; ++i) {
        s.sendRequest(
            statusRequest(), [&](const json::object&) { ++failed; }, -1);
    }
    // 220 counts every "/status" the double has seen: the 200 answered earlier plus these 20
    // withheld ones.
    ASSERT_TRUE(station->waitForRequests("/status", 220, 2s));
    // Cancellation runs all 20 handlers before it returns, which is why failed is read without
    // waiting.
    s.cancelPendingOperations();
    EXPECT_EQ(failed.load(), 20);
    EXPECT_TRUE(released()) << LinkJsonSessionTestAccess::timeoutsHeld(s) << " held after a cancellation";

    // Answered at once without a connection, while no loop runs to start their timers.
    session = makeSession();
    // This new session never connected, so each request is answered at once without a timer being
    // started.
    for (int i = 0; i < 20; ++i) {
        session->sendRequest(statusRequest());
    }
    EXPECT_EQ(LinkJsonSessionTestAccess::timeoutsHeld(*session), 0u);
}

// Each bad text fails only its own request with JSON_MALFORMED, before sendRequest returns, and
// doJob fails the same way for bad parameters. A valid text afterwards still succeeds on the same
// connection.
TEST_F(SessionRequests, TextThatIsNotUtf8FailsOnlyItsRequestAndIsNotSent) {
    // The workstation would end the connection over such a text frame, failing everything pending.
    LinkJsonSession& s = connected();
    for (const char* bad : {"\xff\xfe", "ok \xc3", "\xed\xa0\x80"}) {
        SCOPED_TRACE(bad);
        int calls = 0;
        json::object seen;
        s.sendRequest(
            json::object{{"do", "/status"}, {"name", bad}},
            [&](const json::object& reply) {
                ++calls;
                seen = reply;
            },
            5000);
        ASSERT_EQ(calls, 1) << "answered before the call returns";
        EXPECT_EQ(seen.at("status"), "FAILED");
        EXPECT_EQ(errorOf(seen).getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);

        TestJob job;
        job.parameters = json::object{{"locator", bad}};
        // The same check applies to a job, whose parameters are serialized into its start request.
        EXPECT_EQ(s.doJob(job).getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
    }
    EXPECT_TRUE(s.sendRequest(json::object{{"do", "/status"}, {"name", "\xc3\xa9"}}, -1).at("status") ==
                "SUCCESS");
    EXPECT_EQ(s.getConnectionStatus(), VarnelLinkConnectionStatusEnum::CONNECTED);
    // Only the final valid request reached the double. No malformed text, from a request or from
    // doJob, was written.
    EXPECT_EQ(station->requestTexts().size(), 1u);
}

// Only the exact string "SUCCESS" counts as success: case, trailing blanks or a number fail. A
// missing or non-object "error" gives UNKNOWN_ERR, while an error object maps its "code" field.
TEST(SessionReplyReading, WasSuccessfulAndGetError) {
    struct Case {
        const char* reply;
        bool success;
        ErrorCodeEnum code;
    };
    const Case cases[] = {
        {R"({"status":"SUCCESS"})", true, ErrorCodeEnum::UNKNOWN_ERR},
        {R"({"status":"success"})", false, ErrorCodeEnum::UNKNOWN_ERR},
        {R"({"status":"SUCCESS "})", false, ErrorCodeEnum::UNKNOWN_ERR},
        {R"({"status":1})", false, ErrorCodeEnum::UNKNOWN_ERR},
        {R"({})", false, ErrorCodeEnum::UNKNOWN_ERR},
        {R"({"status":"FAILED","error":"text"})", false, ErrorCodeEnum::UNKNOWN_ERR},
        {R"({"status":"FAILED","error":{"number":16400,"code":"ID_NOT_FOUND","message":"m"}})", false,
         ErrorCodeEnum::ID_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const json::object reply = json::parse(c.reply).as_object();
        EXPECT_EQ(LinkJsonSession::wasSuccessful(reply), c.success) << c.reply;
        const ErrorObject error = LinkJsonSession::getError(reply);
        EXPECT_EQ(error.getErrorCodeEnum(), c.code) << c.reply;
        // The fallback message is checked for every UNKNOWN_ERR row, including the successful one,
        // since getError is called on every reply.
        if (c.code == ErrorCodeEnum::UNKNOWN_ERR) {
            EXPECT_EQ(error.getMessageFormatted(), "an unknown error occured");
        }
    }
}

// With no transport, sendStop writes nothing and raises nothing. Once connected, flush and
// continue add a "queue" key, and a value outside the two named modes leaves the key out. Stop
// texts carry no request_id.
TEST_F(SessionRequests, SendStopWritesFixedTextsAndNothingWithoutTransport) {
    session = makeSession();
    session->sendStop(QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH); // no transport: nothing, no failure
    LinkJsonSession& s = connected();
    s.sendStop(QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH);
    s.sendStop(QueueStopModeEnum::QUEUE_STOP_MODE_CONTINUE);
    s.sendStop(static_cast<QueueStopModeEnum>(2));
    ASSERT_TRUE(station->waitForRequests("/stop", 3, 2s));
    const auto texts = station->requestTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], R"({"do":"/stop","queue":"flush"})");
    EXPECT_EQ(texts[1], R"({"do":"/stop","queue":"continue"})");
    EXPECT_EQ(texts[2], R"({"do":"/stop"})");
    // The double's reply to a stop carries no identifier and is ignored; the session still works.
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(s.sendRequest(statusRequest())));
}

using SessionLifecycle = DoubleFixture;

// The responder drops the connection on receipt. The pending request must fail with
// CONNECTION_WAS_CLOSED before the status callback reports DISCONNECTED, and the mutex orders the
// entries from both threads.
TEST_F(SessionLifecycle, PeerDropFailsPendingRequestBeforeOwnerHearsOfIt) {
    LinkJsonSession& s = connected();
    std::mutex mutex;
    std::vector<std::string> order;
    s.setConnectionStatusCallback([&](VarnelLinkConnectionStatusEnum status) {
        std::lock_guard lock(mutex);
        // A late CONNECTED report of the connect itself is not what this test is about.
        if (status == VarnelLinkConnectionStatusEnum::DISCONNECTED)
            order.push_back("status");
    });
    station->setResponder("/status", [](const json::object&, const DoubleConnectionPtr& connection) {
        connection->drop();
        return std::nullopt;
    });
    std::promise<json::object> replied;
    s.sendRequest(
        statusRequest(),
        [&](const json::object& reply) {
            {
                std::lock_guard lock(mutex);
                order.push_back("reply");
            }
            replied.set_value(reply);
        },
        5000);
    EXPECT_EQ(errorOf(replied.get_future().get()).getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_WAS_CLOSED);
    // The DISCONNECTED report may come after the reply handler, on another thread, so the test
    // waits for both entries.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() >= 2;
    }));
    // Cleared while mutex and order still live, because a later status report at teardown would
    // use them after they are gone.
    s.setConnectionStatusCallback({}); // the callback refers to this test's locals
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "reply");
    EXPECT_EQ(order[1], "status");
}

TEST_F(SessionLifecycle, ManualCancellationFailsRequestsWithoutSendingAnything) {
    LinkJsonSession& s = connected();
    station->setResponder("/status",
                          [](const json::object&, const DoubleConnectionPtr&) { return std::nullopt; });
    // The blocking sendRequest runs on its own thread. waitForRequests makes sure the request was
    // sent before it is cancelled.
    auto pending = std::async(std::launch::async, [&] { return s.sendRequest(statusRequest(), 5000); });
    ASSERT_TRUE(station->waitForRequests("/status", 1, 2s));
    // Cancelling fails the request with STOPPED_MANUALLY but writes no text of its own and keeps
    // the connection.
    s.cancelPendingOperations();
    EXPECT_EQ(errorOf(pending.get()).getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
    EXPECT_EQ(station->requestTexts().size(), 1u);
    EXPECT_EQ(s.getConnectionStatus(), VarnelLinkConnectionStatusEnum::CONNECTED);
}

// The handler of a cancelled request sends a new request from inside the cancellation.
// finishesWithin aborts the run if that new request blocks on a lock the cancellation holds.
TEST_F(SessionLifecycle, CancelledReplyHandlerMaySendTheNextRequest) {
    LinkJsonSession& s = connected();
    station->setResponder("/status",
                          [](const json::object&, const DoubleConnectionPtr&) { return std::nullopt; });
    std::promise<json::object> followUp;
    s.sendRequest(
        statusRequest(),
        [&](const json::object&) {
            // Would wait for the table lock if the cancellation still held it.
            s.sendRequest(
                json::object{{"do", "/id"}}, [&](const json::object& reply) { followUp.set_value(reply); },
                2000);
        },
        5000);
    ASSERT_TRUE(station->waitForRequests("/status", 1, 2s));
    finishesWithin(5s, [&] { s.cancelPendingOperations(); });
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(followUp.get_future().get()));
}

// Disconnecting fails the request in flight with CONNECTION_WAS_CLOSED. Requests sent afterwards
// answer NOT_ESTABLISHED at once, and after reconnecting, time-outs fire again.
TEST_F(SessionLifecycle, DisconnectFailsPendingWithConnectionClosedAndLaterRequestsAtOnce) {
    LinkJsonSession& s = connected();
    station->setResponder("/status",
                          [](const json::object&, const DoubleConnectionPtr&) { return std::nullopt; });
    auto pending = std::async(std::launch::async, [&] { return s.sendRequest(statusRequest(), 5000); });
    ASSERT_TRUE(station->waitForRequests("/status", 1, 2s));
    s.disconnect();
    EXPECT_EQ(errorOf(pending.get()).getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_WAS_CLOSED);
    EXPECT_EQ(s.getConnectionStatus(), VarnelLinkConnectionStatusEnum::DISCONNECTED);
    EXPECT_EQ(errorOf(s.sendRequest(statusRequest())).getErrorCodeEnum(),
              ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);

    // Connected again, its time-outs run again.
    ASSERT_TRUE(s.connect().isNone());
    // The withholding responder is still set, so only the 100 ms timer of the new connection can
    // end this request.
    EXPECT_EQ(errorOf(s.sendRequest(statusRequest(), 100)).getErrorCodeEnum(),
              ErrorCodeEnum::OPERATION_TIMED_OUT);
}

// addPendingRequest registers "queued" with a 50 ms limit while disconnected. The timer can only
// fire once connect starts the loop. The promise is shared so the handler stays valid if it fires
// late.
TEST_F(SessionLifecycle, TimerStartedWhileDisconnectedRunsAtTheNextConnection) {
    LinkJsonSession& s = connected();
    s.disconnect();
    auto expired = std::make_shared<std::promise<json::object>>();
    auto reply = expired->get_future();
    s.addPendingRequest(
        "queued", [expired](const json::object& answer) { expired->set_value(answer); }, 50);
    ASSERT_TRUE(s.connect().isNone());
    ASSERT_EQ(reply.wait_for(2s), std::future_status::ready) << "the queued time-out never ran";
    EXPECT_EQ(errorOf(reply.get()).getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT);
}

// milliseconds::max must not overflow when the connection time-out is converted; connect still
// succeeds within it.
TEST_F(SessionLifecycle, HugeConnectionTimeoutStillConnects) {
    session = makeSession();
    session->setConnectionTimeout(std::chrono::milliseconds::max());
    const ErrorObject error = session->connect();
    EXPECT_TRUE(error.isNone()) << error.getMessageFormatted();
}

// The double never answers the upgrade, so asyncConnect is still running. disconnect may only
// return once the attempt has ended, which is why the future must be ready with a zero wait.
TEST_F(SessionLifecycle, DisconnectDuringAnAsyncConnectWaitsForTheAttempt) {
    // The upgrade is never answered: the attempt is still running when the caller gives up on it.
    server.setUpgradeAnswer(UpgradeAnswer::silent());
    session = makeSession();
    std::future<ErrorObject> attempt = session->asyncConnect();
    ASSERT_TRUE(server.waitForUpgrades(1, 2s));
    finishesWithin(10s, [&] { session->disconnect(); });
    ASSERT_EQ(attempt.wait_for(0s), std::future_status::ready) << "disconnect returned before the attempt";
    EXPECT_FALSE(attempt.get().isNone());
    EXPECT_EQ(session->getConnectionStatus(), VarnelLinkConnectionStatusEnum::DISCONNECTED);
    // Destroyed here while the double still runs, before TearDown stops the server.
    session.reset();
}

// A second connect is refused with its fixed message, and the first connection keeps working.
TEST_F(SessionLifecycle, ConnectWhileConnectedIsRefusedAndKeepsTheConnection) {
    LinkJsonSession& s = connected();
    const ErrorObject again = s.connect();
    EXPECT_EQ(again.getErrorCodeEnum(), ErrorCodeEnum::ALREADY_CONNECTED);
    EXPECT_EQ(again.getMessageFormatted(), "already connected");
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(s.sendRequest(statusRequest())));
}

// Upgrade status 401 maps to UNAUTHORIZED and 409 to PROTOCOL_VERSION_MISMATCH; any other refusal,
// here 500, gives the generic WebSocket failure. Each case uses a new session and disconnects it.
TEST_F(SessionLifecycle, RefusedConnectionsMapToTheirErrors) {
    struct Case {
        UpgradeAnswer answer;
        ErrorCodeEnum code;
    };
    const Case cases[] = {
        {UpgradeAnswer::reject(401), ErrorCodeEnum::UNAUTHORIZED},
        {UpgradeAnswer::reject(409), ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH},
        {UpgradeAnswer::reject(500), ErrorCodeEnum::FAILED_TO_ESTABLISH_WEBSOCKET_CONNECTION},
    };
    for (const Case& c : cases) {
        server.setUpgradeAnswer(c.answer);
        auto s = makeSession();
        EXPECT_EQ(s->connect().getErrorCodeEnum(), c.code) << c.answer.status;
        s->disconnect();
    }
    // A port nobody listens on: the double's own port once it has stopped.
    const std::string closedPort = port();
    // The port is read before stopping, because port() asks the running server; afterwards nothing
    // listens there.
    server.stop();
    LinkJsonSession closed("127.0.0.1", closedPort, VarnelLinkConnectionFlags::NONE, "", "");
    EXPECT_EQ(closed.connect().getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_FAILED);
}

// The handler runs on the transport thread, and joining that thread from itself would never
// return. Both disconnect and connect therefore refuse with UNEXPECTED_EXCEPTION, and the
// connection stays up.
TEST_F(SessionLifecycle, ConnectAndDisconnectFromOwnCallbackReturnAnError) {
    LinkJsonSession& s = connected();
    std::promise<std::pair<ErrorObject, ErrorObject>> results;
    s.sendRequest(
        statusRequest(),
        [&](const json::object&) {
            // On the transport thread: joining it from here would never return.
            results.set_value({s.disconnect(), s.connect()});
        },
        2000);
    const auto [disconnected, connectedAgain] = results.get_future().get();
    EXPECT_EQ(disconnected.getErrorCodeEnum(), ErrorCodeEnum::UNEXPECTED_EXCEPTION);
    EXPECT_EQ(connectedAgain.getErrorCodeEnum(), ErrorCodeEnum::UNEXPECTED_EXCEPTION);
    EXPECT_EQ(s.getConnectionStatus(), VarnelLinkConnectionStatusEnum::CONNECTED);
}

// Both IPv4 and IPv6 literals are accepted. A host name, an octet of 256 and the empty string are
// rejected.
TEST(SessionStatics, IsIpAddress) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"::1", true},        {"fe80::1", true},
        {"localhost", false}, {"256.1.1.1", false}, {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(LinkJsonSession::isIpAddress(text), expected) << text;
    }
}

// The static id asks the given host and port over HTTP and returns either the workstation
// information or an error. The table maps malformed bodies to their codes and exact messages.
TEST(SessionIdentity, ReadsTheHttpAnswer) {
    HttpIdServer http;
    http.start();
    const std::string port = std::to_string(http.port());

    auto info = LinkJsonSession::id("127.0.0.1", port, 2000ms);
    ASSERT_TRUE(info.has_value()) << info.error().getMessageFormatted();
    EXPECT_EQ(info->serial_number, "KM3-DOUBLE-0001");

    struct Case {
        std::string body;
        ErrorCodeEnum code;
        std::string text;
    };
    const Case cases[] = {
        {HttpIdServer::missingWorkstationBody(), ErrorCodeEnum::PROPERTY_OBJECT_MISSING,
         "property 'workstation' missing or not an object"},
        {HttpIdServer::errorBody(), ErrorCodeEnum::OPERATION_TIMED_OUT, "operation timed out"},
        {R"({"workstation":{}})", ErrorCodeEnum::JSON_MALFORMED, "json malformed: status"},
        {"[1]", ErrorCodeEnum::JSON_OBJECT_EXPECTED, "json object expected"},
    };
    for (const Case& c : cases) {
        // The handler holds c by reference, which works because each id call completes within its
        // iteration.
        http.setHandler([&](const RecordedHttpRequest&) { return HttpAnswer::ok(c.body); });
        const auto result = LinkJsonSession::id("127.0.0.1", port, 2000ms);
        ASSERT_FALSE(result.has_value()) << c.body;
        EXPECT_EQ(result.error().getErrorCodeEnum(), c.code) << c.body;
        EXPECT_EQ(result.error().getMessageFormatted(), c.text);
    }
    http.stop();
}
