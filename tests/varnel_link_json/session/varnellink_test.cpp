// The facade: answers without a session, settings kept across connections, and the raising variant.

#include "sessiontestsupport.h"

#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/varnellink.h"
#include "varnel_link_json/varnellinkexc.h"

#include <boost/json/serialize.hpp>

#include <set>

namespace json = boost::json;

namespace {

// makeFacade builds either VarnelLink or VarnelLinkExc, chosen by its template argument, aimed at
// the double's current port.
class FacadeFixture : public DoubleFixture {
protected:
    template <typename Facade = VarnelLink> std::unique_ptr<Facade> makeFacade() {
        return std::make_unique<Facade>("127.0.0.1", port());
    }
};

// Checks both the code and its fixed message, so a different error that shares the code would
// still fail.
void expectNotConnected(const ErrorObject& error, const char* what) {
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED) << what;
    EXPECT_EQ(error.getMessageFormatted(), "no network connection has been established yet") << what;
}

} // namespace

// A facade that has never connected has no session, so every forwarded call answers
// CONNECTION_NOT_ESTABLISHED. sendStop and cancelPendingOperations do nothing, and disconnect
// reports no error.
TEST(VarnelLinkWithoutSession, EveryForwardedOperationAnswersNotConnected) {
    VarnelLink link("127.0.0.1");
    TestJob job;
    Resource resource("res-1", ResourceTypeEnum::WAVE);
    std::vector<char> bytes;
    std::string text;
    expectNotConnected(link.waitForJobToFinish(job), "wait");
    expectNotConnected(link.checkJobParameters(job), "check");
    expectNotConnected(link.getJobResultData(job).error(), "result");
    expectNotConnected(link.getSettings().error(), "settings");
    expectNotConnected(link.getJobInfoList(false).error(), "list");
    expectNotConnected(link.getJobInfo(job).error(), "info");
    expectNotConnected(link.getWorkstationInfo().error(), "id");
    expectNotConnected(link.getWorkstationStatus().error(), "status");
    expectNotConnected(link.getOwnConnectionInfo().error(), "own");
    expectNotConnected(link.getEcwConnectionList().error(), "connections");
    expectNotConnected(link.dropEcwConnection({}), "drop");
    expectNotConnected(link.createResource(ResourceTypeEnum::WAVE, "x").error(), "create");
    expectNotConnected(link.createResourceFromFile(ResourceTypeEnum::WAVE, "/nonexistent").error(), "upload");
    expectNotConnected(link.appendToResource(resource, {'a'}), "append");
    expectNotConnected(link.retrieveResource(resource, bytes), "retrieve");
    expectNotConnected(link.retrieveFullResource(resource, text), "full");
    expectNotConnected(link.downloadResourceToFile(resource, "/nonexistent/x"), "download");
    expectNotConnected(link.deleteResource(resource), "delete");
    expectNotConnected(link.getAvailableResources(ResourceTypeEnum::WAVE).error(), "resources");
    expectNotConnected(link.getUpdatedResourceInfo(resource), "refresh");
    EXPECT_EQ(link.getConnectionStatus(), VarnelLinkConnectionStatusEnum::DISCONNECTED);
    EXPECT_FALSE(link.isConnected());
    link.sendStop(QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH);
    link.cancelPendingOperations();
    EXPECT_TRUE(link.disconnect().isNone());

    // doJob also records the failure on the job: status FAILED, detail NOT_CONNECTED, and the same
    // error.
    expectNotConnected(link.doJob(job), "doJob");
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FAILED);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::NOT_CONNECTED);
    expectNotConnected(job.getLastJobInfo().error, "job error");
}

// Without a session, every setting is marked failed with CONNECTION_NOT_ESTABLISHED. This includes
// "a", whose earlier success flag is cleared.
TEST(VarnelLinkWithoutSession, SettingsUpdateMarksEverySettingFailed) {
    VarnelLink link("127.0.0.1");
    SettingsSet set({{"a", Setting(true)}, {"b", Setting(1)}});
    set["a"].setSuccessfullyUpdated(true); // left from an earlier update
    link.updateSettings(set);
    for (const auto& [name, setting] : set) {
        EXPECT_FALSE(setting.successfullyUpdated()) << name;
        EXPECT_EQ(setting.getUpdateFailureReason().getErrorCodeEnum(),
                  ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED)
            << name;
    }
}

// testFlag holds only when every bit of the mask is set, so the empty mask 0 always holds. USE_SSL
// alone is not enough for the two-bit mask until SKIP_SSL_CERT_VALIDATION is added.
TEST(VarnelLinkStatics, FlagsVersionsAndErrors) {
    VarnelLink link("127.0.0.1", "1994", VarnelLinkConnectionFlags::USE_SSL);
    EXPECT_TRUE(link.testFlag(0));
    EXPECT_TRUE(link.testFlag(VarnelLinkConnectionFlags::USE_SSL));
    EXPECT_FALSE(link.testFlag(VarnelLinkConnectionFlags::USE_SSL |
                               VarnelLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION));
    link.setFlag(VarnelLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION);
    EXPECT_TRUE(link.testFlag(VarnelLinkConnectionFlags::USE_SSL |
                              VarnelLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION));
    link.clearFlag(VarnelLinkConnectionFlags::USE_SSL);
    EXPECT_FALSE(link.testFlag(VarnelLinkConnectionFlags::USE_SSL));

    EXPECT_EQ(VarnelLink::getSupportedProtocolVersion(), 12);
    EXPECT_EQ(VarnelLink::getLibraryVersion(), "26.40.1+491aaa72");
    // datasetCastError is an UNEXPECTED_EXCEPTION-style error whose message ends in the fixed cast
    // text.
    EXPECT_EQ(VarnelLink::datasetCastError().getMessageFormatted(),
              "an unexpected exception occured: dataset type cast failed");
    // The facade's isIpAddress gives the same answers as the session's static check.
    EXPECT_TRUE(VarnelLink::isIpAddress("::1"));
    EXPECT_FALSE(VarnelLink::isIpAddress("workstation"));
}

using VarnelLinkConnected = FacadeFixture;

// A handler and a status callback set before connecting survive two sessions. Setting the same
// handler twice stores it once, so jobDone rises by one per job.
TEST_F(VarnelLinkConnected, HandlersAndCallbackOutliveSessions) {
    auto link = makeFacade();
    std::atomic<int> jobDone{0};
    auto handler = VarnelLinkEventHandler::makeJobDoneEventHandler([&](const JobInfo&) { ++jobDone; });
    link->setEventHandler(handler);
    link->setEventHandler(handler); // stored once
    std::atomic<int> disconnects{0};
    link->setConnectionStatusCallback([&](VarnelLinkConnectionStatusEnum status) {
        if (status == VarnelLinkConnectionStatusEnum::DISCONNECTED) {
            ++disconnects;
        }
    });

    for (int connection = 1; connection <= 2; ++connection) {
        ASSERT_TRUE(link->connect().isNone());
        EXPECT_TRUE(link->isConnected());
        TestJob job;
        EXPECT_TRUE(link->doJob(job).isNone());
        // The JOB_DONE handlers run right after the waiting caller has been woken.
        EXPECT_TRUE(waitUntil([&] { return jobDone.load() == connection; }));
        link->disconnect();
        EXPECT_FALSE(link->isConnected());
    }
    // Two DISCONNECTED reports, one per disconnect in the loop.
    EXPECT_EQ(disconnects.load(), 2);

    // Clearing the stored handler removes it, and clearing one that was never set changes nothing
    // and does not fail.
    link->clearEventHandler(handler);
    link->clearEventHandler(
        VarnelLinkEventHandler::makeJobDoneEventHandler([](const JobInfo&) {})); // never set
    ASSERT_TRUE(link->connect().isNone());
    // JOB_DONE handlers run in arrival order: once the marker has seen the next job's end, a cleared
    // handler would have seen this one's.
    TestJob job;
    EXPECT_TRUE(link->doJob(job).isNone());
    std::mutex seenMutex;
    std::set<std::string> seen;
    // The marker is added after the first job. Because JOB_DONE events are dispatched in order,
    // seeing the second job's id means the first was dispatched too. jobDone staying at 2 shows
    // the cleared handler missed it.
    auto marker = VarnelLinkEventHandler::makeJobDoneEventHandler([&](const JobInfo& info) {
        std::lock_guard lock(seenMutex);
        seen.insert(info.job_id);
    });
    link->setEventHandler(marker);
    TestJob next;
    EXPECT_TRUE(link->doJob(next).isNone());
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard lock(seenMutex);
        return seen.contains(next.getLastJobInfo().job_id);
    }));
    EXPECT_EQ(jobDone.load(), 2);
}

// id asks the facade's own host and port over HTTP. No WebSocket upgrade happens, yet it reads the
// information set on the double.
TEST_F(VarnelLinkConnected, IdentityIsAnsweredWhereTheFacadeConnects) {
    // id() asks the facade's own host and port, as a workstation answers it on its WebSocket port.
    auto link = makeFacade();
    json::object info = JsonWorkstation::defaultWorkstationInfo();
    info["serial_number"] = "KM3-ID-ON-WS";
    station->setWorkstationInfo(info);
    const auto identity = link->id(2000ms);
    ASSERT_TRUE(identity.has_value()) << identity.error().getMessageFormatted();
    EXPECT_EQ(identity->serial_number, "KM3-ID-ON-WS");
    // No upgrade was recorded, so id did not open a WebSocket connection.
    EXPECT_TRUE(server.upgrades().empty());

    // The port still takes the WebSocket connection, which reads the same workstation.
    ASSERT_TRUE(link->connect().isNone());
    const auto connected = link->getWorkstationInfo();
    ASSERT_TRUE(connected.has_value());
    EXPECT_EQ(connected->serial_number, "KM3-ID-ON-WS");
}

// After the double drops every connection, the facade keeps its lost session, which answers
// CONNECTION_BROKEN rather than NOT_ESTABLISHED. A new connect works without a prior disconnect.
TEST_F(VarnelLinkConnected, ConnectTwiceThenAfterThePeerClosed) {
    auto link = makeFacade();
    ASSERT_TRUE(link->connect().isNone());
    EXPECT_EQ(link->connect().getErrorCodeEnum(), ErrorCodeEnum::ALREADY_CONNECTED);
    EXPECT_TRUE(link->getWorkstationStatus().has_value());

    station->dropAll();
    EXPECT_TRUE(waitUntil([&] { return !link->isConnected(); }));
    // The lost session still answers, with its own error: its transport refuses to send.
    EXPECT_EQ(link->getWorkstationStatus().error().getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_BROKEN);
    ASSERT_TRUE(link->connect().isNone());
    EXPECT_TRUE(link->getWorkstationStatus().has_value());
}

// A new facade reports a default verification result with depth 0 and an empty chain. A refused
// connect leaves no session, so later calls answer NOT_ESTABLISHED.
TEST_F(VarnelLinkConnected, FailedConnectLeavesNoSessionAndTheVerificationResult) {
    auto link = makeFacade();
    const TlsVerificationResult before = link->sslGetlastVerificationResult();
    EXPECT_EQ(before.error_depth, 0);
    EXPECT_TRUE(before.chain.empty());
    server.setUpgradeAnswer(UpgradeAnswer::reject(401));
    EXPECT_EQ(link->connect().getErrorCodeEnum(), ErrorCodeEnum::UNAUTHORIZED);
    EXPECT_FALSE(link->isConnected());
    expectNotConnected(link->getWorkstationStatus().error(), "after failed connect");
}

// connect waits on another thread for an upgrade that never comes. disconnect must end it well
// within 10 s, and the attempt returns an error.
TEST_F(VarnelLinkConnected, DisconnectOnAnotherThreadEndsAConnectStillWaitingForItsUpgrade) {
    // The upgrade is never answered: without the disconnect, connect would wait for the 30 s handshake limit.
    server.setUpgradeAnswer(UpgradeAnswer::silent());
    auto link = makeFacade();
    auto connecting = std::async(std::launch::async, [&] { return link->connect(); });
    ASSERT_TRUE(server.waitForUpgrades(1, 5000ms));
    const auto start = std::chrono::steady_clock::now();
    link->disconnect();
    ASSERT_EQ(connecting.wait_for(20s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(connecting.get().isNone());
    EXPECT_FALSE(link->isConnected());
}

// setRequestTimeout reaches the session that is already live. 100 ms is below the 300 ms delay and
// times out, while 2000 ms succeeds.
TEST_F(VarnelLinkConnected, RequestTimeoutReachesTheLiveSession) {
    auto link = makeFacade();
    ASSERT_TRUE(link->connect().isNone());
    station->setReplyDelay("/status", 300ms);
    link->setRequestTimeout(100ms);
    EXPECT_EQ(link->getWorkstationStatus().error().getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT);
    link->setRequestTimeout(2000ms);
    EXPECT_TRUE(link->getWorkstationStatus().has_value());
}

// disconnect called from a JOB_DONE handler is refused with UNEXPECTED_EXCEPTION, and the link
// stays connected. Destroying the facade later closes its connection on the double.
TEST_F(VarnelLinkConnected, DisconnectFromACallbackIsRefusedAndDestructionDisconnects) {
    auto link = makeFacade();
    ASSERT_TRUE(link->connect().isNone());
    std::promise<ErrorObject> fromCallback;
    auto handler = VarnelLinkEventHandler::makeJobDoneEventHandler(
        [&](const JobInfo&) { fromCallback.set_value(link->disconnect()); });
    link->setEventHandler(handler);
    TestJob job;
    link->doJob(job);
    EXPECT_EQ(fromCallback.get_future().get().getErrorCodeEnum(), ErrorCodeEnum::UNEXPECTED_EXCEPTION);
    EXPECT_TRUE(link->isConnected());
    link->clearEventHandler(handler);

    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    link.reset();
    EXPECT_TRUE(waitUntil([&] { return server.openConnections().empty(); }));
}

TEST_F(VarnelLinkConnected, DestroyedInsideItsOwnCallbackItReleasesTheConnectionLater) {
    auto link = makeFacade();
    ASSERT_TRUE(link->connect().isNone());
    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    std::promise<void> destroyed;
    // Handed to an atomic so the handler thread and the test see the same owner. exchange
    // guarantees a single delete, even if JOB_DONE arrives twice.
    std::atomic<VarnelLink*> owned{link.release()};
    auto handler = VarnelLinkEventHandler::makeJobDoneEventHandler([&](const JobInfo&) {
        if (VarnelLink* facade = owned.exchange(nullptr)) {
            delete facade;
            destroyed.set_value();
        }
    });
    owned.load()->setEventHandler(handler);
    TestJob job;
    EXPECT_TRUE(owned.load()->doJob(job).isNone());
    // The facade is deleted inside its own handler. The double must still see the connection
    // closed afterwards.
    destroyed.get_future().get();
    EXPECT_TRUE(waitUntil([&] { return server.openConnections().empty(); }));
}

namespace {

// Builds the text of a MESSAGE_FROM_SERVER event, which the log-message handlers below receive.
std::string serverMessageEvent(std::string_view text) {
    return json::serialize(json::object{
        {"type", "EVENT"},
        {"event", json::object{{"type", "MESSAGE_FROM_SERVER"},
                               {"message", json::object{{"severity", "INFO"},
                                                        {"message", text},
                                                        {"date_time", "2026-01-01T00:00:00Z"}}}}}});
}

} // namespace

// Two events arrive in one raw write, so both are read together. The first handler call deletes
// the owner, and calls == 1 proves no handler ran for the second.
TEST_F(VarnelLinkConnected, NoHandlerRunsAfterItsFacadeWasDestroyedInsideOne) {
    // The owner of the facade is deleted from a handler while a second event of the same socket read is
    // still to be dispatched: its handlers would read the freed owner.
    struct Owner {
        std::unique_ptr<VarnelLink> link;
    };
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::atomic<Owner*> owner{new Owner{makeFacade()}};
    auto handler = VarnelLinkEventHandler::makeLogMessageEventHandler(
        [&owner, calls](LogSeverityEnum, const std::string&, const std::string&) {
            ++*calls;
            delete owner.exchange(nullptr);
        });
    owner.load()->link->setEventHandler(handler);
    ASSERT_TRUE(owner.load()->link->connect().isNone());
    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    const DoubleConnectionPtr connection = server.openConnections().front();
    // goRaw lets the test write WebSocket frames itself. Opcode 0x1 is a text frame, so both
    // events reach the session in one socket read.
    connection->goRaw();
    connection->sendRaw(rawServerFrame(0x1, serverMessageEvent("first")) +
                        rawServerFrame(0x1, serverMessageEvent("second")));
    // The released session ends its connection after both frames were handled.
    ASSERT_TRUE(server.waitForRawClientEnds(1, 10000ms));
    EXPECT_EQ(owner.load(), nullptr);
    EXPECT_EQ(calls->load(), 1);
}

// A log handler calls every setter from the transport thread while another thread keeps adding and
// removing a handler. finishesWithin aborts if the two deadlock on the handler lock.
TEST_F(VarnelLinkConnected, SettersWorkFromCallbacksWhileAnotherThreadChangesHandlers) {
    auto link = makeFacade();
    ASSERT_TRUE(link->connect().isNone());
    std::atomic<int> calls{0};
    const auto inner = VarnelLinkEventHandler::makeJobDoneEventHandler([](const JobInfo&) {});
    const auto setter = VarnelLinkEventHandler::makeLogMessageEventHandler(
        [&](LogSeverityEnum, const std::string&, const std::string&) {
            link->setConnectionStatusCallback([](VarnelLinkConnectionStatusEnum) {});
            link->setEventHandler(inner);
            link->clearEventHandler(inner);
            link->setRequestTimeout(1000ms);
            ++calls;
        });
    const auto toggled = VarnelLinkEventHandler::makeLogMessageEventHandler(
        [](LogSeverityEnum, const std::string&, const std::string&) {});
    link->setEventHandler(setter);
    const std::string event = serverMessageEvent("tick");

    finishesWithin(30000ms, [&] {
        std::atomic<bool> stop{false};
        auto toggler = std::async(std::launch::async, [&] {
            while (!stop.load()) {
                link->setEventHandler(toggled);
                link->clearEventHandler(toggled);
            }
        });
        const auto until = std::chrono::steady_clock::now() + 1500ms;
        // Events are sent about every 200 µs for 1.5 s, so handler dispatch overlaps with the
        // toggling.
        while (std::chrono::steady_clock::now() < until) {
            station->sendTextToAll(event);
            std::this_thread::sleep_for(200us);
        }
        EXPECT_TRUE(waitUntil([&] { return calls.load() > 0; }));
        // The toggler is stopped and joined before the setter handler is cleared and the link
        // disconnected.
        stop = true;
        toggler.get();
        link->clearEventHandler(setter);
        link->disconnect();
    });
    EXPECT_GT(calls.load(), 0);
}

// Thirty connect and disconnect rounds run while two threads keep issuing queries and jobs. Those
// threads may only see success or one of the three connection errors.
TEST_F(VarnelLinkConnected, ConnectAndDisconnectBesideCallsOnOtherThreads) {
    auto link = makeFacade();
    std::atomic<bool> stop{false};
    const auto expected = [](ErrorCodeEnum code) {
        return code == ErrorCodeEnum::NONE || code == ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED ||
               code == ErrorCodeEnum::CONNECTION_WAS_CLOSED || code == ErrorCodeEnum::CONNECTION_BROKEN;
    };
    auto queries = std::async(std::launch::async, [&] {
        int unexpected = 0;
        while (!stop.load()) {
            auto list = link->getJobInfoList(false);
            // A false list holds an error, whose code is checked; success counts as NONE.
            unexpected += !expected(list ? ErrorCodeEnum::NONE : list.error().getErrorCodeEnum());
            link->setRequestTimeout(1000ms);
            link->isConnected();
        }
        return unexpected;
    });
    auto jobs = std::async(std::launch::async, [&] {
        int unexpected = 0;
        while (!stop.load()) {
            TestJob job;
            unexpected += !expected(link->doJob(job).getErrorCodeEnum());
        }
        return unexpected;
    });
    // ALREADY_CONNECTED is accepted, since a query thread may race with the round.
    for (int round = 0; round < 30; ++round) {
        const ErrorObject connected = link->connect();
        EXPECT_TRUE(connected.isNone() || connected.getErrorCodeEnum() == ErrorCodeEnum::ALREADY_CONNECTED);
        link->disconnect();
    }
    stop = true;
    EXPECT_EQ(queries.get(), 0);
    EXPECT_EQ(jobs.get(), 0);
}

// A missing file fails with FILE_COULD_NOT_BE_OPENED. A refused create fails both createResource
// and the upload of a readable file. A delayed create times out at 100 ms.
TEST_F(VarnelLinkConnected, ResourceCreationFailuresAreErrors) {
    auto link = makeFacade();
    ASSERT_TRUE(link->connect().isNone());
    const auto missing = link->createResourceFromFile(ResourceTypeEnum::WAVE, "/nonexistent/file.bin");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);

    station->setResponder("/WAVE/create", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "FAILED"},
                            {"error", makeDoubleError("RESOURCE_CREATION_FAILED", "full")}};
    });
    const auto refused = link->createResource(ResourceTypeEnum::WAVE, "x");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CREATION_FAILED);
    // /proc/self/status exists and can be read on Linux, so the upload reaches the refused create
    // request.
    const auto refusedUpload = link->createResourceFromFile(ResourceTypeEnum::WAVE, "/proc/self/status");
    ASSERT_FALSE(refusedUpload.has_value());
    EXPECT_EQ(refusedUpload.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CREATION_FAILED);

    // With the responder cleared, the default answer returns, delayed 300 ms past the 100 ms
    // limit.
    station->clearResponder("/WAVE/create");
    station->setReplyDelay("/WAVE/create", 300ms);
    link->setRequestTimeout(100ms);
    EXPECT_EQ(link->createResource(ResourceTypeEnum::WAVE, "slow").error().getErrorCodeEnum(),
              ErrorCodeEnum::OPERATION_TIMED_OUT);
}

// Each reply holds a value of the wrong kind: a number in job_meta, a number for busy, a negative
// size. Every call must report JSON_MALFORMED rather than crash.
TEST_F(VarnelLinkConnected, MalformedWorkstationDataIsAnErrorValue) {
    auto link = makeFacade<VarnelLinkExc>();
    ASSERT_TRUE(link->connect().isNone());
    // A JOB_DONE whose job information holds a number as its meta data.
    station->setResponder(
        "/job/start", [](const json::object& request, const DoubleConnectionPtr& connection) {
            const json::object jobInfo{
                {"job_id", "job-0000-7"}, {"status", "FINISHED"}, {"job_meta", {{"n", 1}}}};
            connection->sendText(json::serialize(json::object{
                {"type", "JOB_DONE"}, {"request_id", request.at("request_id")}, {"job_info", jobInfo}}));
            return json::object{{"status", "SUCCESS"}};
        });
    station->setWorkstationStatus(json::object{{"busy", 1}, {"uptime", 5}, {"last_dc_calibration", ""}});
    station->setResponder("/connection/id", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "SUCCESS"}, {"connection", json::object{{"connection_id", "1"}}}};
    });
    station->setResponder("/WAVE/list", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "SUCCESS"},
                            {"resources", json::array{json::object{{"resource_id", "r"}, {"size", -1}}}}};
    });

    // The plain facade returns the error ...
    VarnelLink& plain = *link;
    TestJob job;
    // The qualified call skips the raising override and runs the plain facade's doJob, which
    // returns the error.
    EXPECT_EQ(plain.VarnelLink::doJob(job).getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::FAILED);
    EXPECT_EQ(plain.VarnelLink::getWorkstationStatus().error().getErrorCodeEnum(),
              ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(plain.VarnelLink::getOwnConnectionInfo().error().getErrorCodeEnum(),
              ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(plain.VarnelLink::getAvailableResources(ResourceTypeEnum::WAVE).error().getErrorCodeEnum(),
              ErrorCodeEnum::JSON_MALFORMED);

    // ... and only the raising one raises it.
    const auto raises = [](auto call) {
        try {
            call();
        } catch (const VarnelLinkException& e) {
            return e.error.getErrorCodeEnum();
        }
        return ErrorCodeEnum::NONE;
    };
    EXPECT_EQ(raises([&] { link->doJob(job); }), ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(raises([&] { link->getWorkstationStatus(); }), ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(raises([&] { link->getOwnConnectionInfo(); }), ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(raises([&] { link->getAvailableResources(ResourceTypeEnum::WAVE); }),
              ErrorCodeEnum::JSON_MALFORMED);
    station->setResponder("/WAVE/create", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "FAILED"},
                            {"error", makeDoubleError("RESOURCE_CREATION_FAILED", "full")}};
    });
    EXPECT_EQ(raises([&] { link->createResource(ResourceTypeEnum::WAVE, "x"); }),
              ErrorCodeEnum::RESOURCE_CREATION_FAILED);
}

// --- raising facade ---

TEST(VarnelLinkExcBasics, SuppressedCodesAndRaisedErrors) {
    // STOP_CONDITION_TRIGGERED and STOPPED_MANUALLY are suppressed by default. Suppressing twice
    // then enabling once clears QUEUE_FULL, so codes are kept once. Enabling a code that was never
    // suppressed changes nothing.
    VarnelLinkExc link("127.0.0.1");
    EXPECT_TRUE(link.isDoJobExceptionSuppressed(ErrorCodeEnum::STOP_CONDITION_TRIGGERED));
    EXPECT_TRUE(link.isDoJobExceptionSuppressed(ErrorCodeEnum::STOPPED_MANUALLY));
    EXPECT_FALSE(link.isDoJobExceptionSuppressed(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED));
    link.suppressDoJobException(ErrorCodeEnum::QUEUE_FULL);
    link.suppressDoJobException(ErrorCodeEnum::QUEUE_FULL);
    link.enableDoJobException(ErrorCodeEnum::QUEUE_FULL);
    EXPECT_FALSE(link.isDoJobExceptionSuppressed(ErrorCodeEnum::QUEUE_FULL));
    link.enableDoJobException(ErrorCodeEnum::OUT_OF_MEMORY); // not suppressed: no change

    TestJob job;
    try {
        // Without a session, doJob raises but still records NOT_CONNECTED on the job. Once that
        // code is suppressed, it is returned instead.
        link.doJob(job);
        ADD_FAILURE() << "doJob without a session did not raise";
    } catch (const VarnelLinkException& e) {
        EXPECT_EQ(e.error.getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
        EXPECT_STREQ(e.what(), "no network connection has been established yet");
    }
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::NOT_CONNECTED);
    link.suppressDoJobException(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
    EXPECT_EQ(link.doJob(job).getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);

    // These calls raise their error, while the ones below never do.
    EXPECT_THROW(link.getSettings(), VarnelLinkException);
    EXPECT_THROW(link.checkJobParameters(job), VarnelLinkException);
    EXPECT_THROW(link.deleteResource(Resource()), VarnelLinkException);
    // These never raise.
    std::string content;
    Resource resource;
    SettingsSet set;
    EXPECT_NO_THROW(link.retrieveFullResource(resource, content));
    EXPECT_NO_THROW(link.sendStop(QueueStopModeEnum::QUEUE_STOP_MODE_CONTINUE));
    EXPECT_NO_THROW(link.updateSettings(set));
    EXPECT_NO_THROW(link.disconnect());
    EXPECT_NO_THROW(link.isConnected());

    // what() returns the message with {0} and {1} replaced by the arguments in order.
    const VarnelLinkException formatted(
        ErrorObject(ErrorCodeEnum::TYPE_NAME_UNKNOWN, "{0} of type name {1} unknown", "job", "cv"));
    EXPECT_STREQ(formatted.what(), "job of type name cv unknown");
}

using VarnelLinkExcConnected = FacadeFixture;

// A second connect raises. The job script holds each job for up to 5 s, and the job is cancelled
// once accepted. STOPPED_MANUALLY is returned while suppressed and raised after
// enableDoJobException.
TEST_F(VarnelLinkExcConnected, ManualStopIsReturnedUnlessEnabled) {
    auto link = makeFacade<VarnelLinkExc>();
    ASSERT_TRUE(link->connect().isNone());
    EXPECT_THROW(link->connect(), VarnelLinkException);
    station->setJobScript("test_job", JobScript{nullptr, [](JobRun& run) {
                                                    run.waitForRelease(5s);
                                                }});
    for (const bool enabled : {false, true}) {
        if (enabled) {
            link->enableDoJobException(ErrorCodeEnum::STOPPED_MANUALLY);
        }
        TestJob job;
        auto running = std::async(std::launch::async, [&]() -> std::optional<ErrorObject> {
            try {
                return link->doJob(job);
            } catch (const VarnelLinkException& e) {
                EXPECT_EQ(e.error.getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
                return std::nullopt;
            }
        });
        // acceptedJobId is filled once the job is accepted, so the cancellation hits a running job
        // rather than its start request.
        ASSERT_TRUE(waitUntil([&] { return !job.acceptedJobId().empty(); }));
        link->cancelPendingOperations();
        const auto outcome = running.get();
        EXPECT_EQ(outcome.has_value(), !enabled);
        if (outcome) {
            EXPECT_EQ(outcome->getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
        }
    }
    // Releases any job still held by the script so the double's run can end.
    station->releaseJobs();
}

TEST_F(VarnelLinkExcConnected, ResultDataRaisesTheRecordedJobErrorUnlessSuppressed) {
    auto link = makeFacade<VarnelLinkExc>();
    ASSERT_TRUE(link->connect().isNone());
    const json::object header{
        {"measurement_type", "Cyclic Voltammetry"},
        {"measurement_type_short", "CV"},
        {"columns", json::object{{"dimensions", json::array{"t"}}, {"units", json::array{"s"}}}}};
    for (const char* code : {"STOP_CONDITION_TRIGGERED", "POT_STATUS_MISMATCH"}) {
        // The script captures code by reference, which holds because each job runs and ends within
        // its own iteration.
        station->setJobScript("test_job", JobScript{nullptr, [&](JobRun& run) {
                                                        run.storeDcResult(header, {{1.0, 2.0}});
                                                        run.fail(makeDoubleError(code, "job error"));
                                                    }});
        TestJob job;
        const bool suppressed = std::string(code) == "STOP_CONDITION_TRIGGERED";
        if (suppressed) {
            // STOP_CONDITION_TRIGGERED is suppressed by default. doJob returns it, and the stored
            // result still reads as a DcDataset.
            EXPECT_EQ(link->doJob(job).getErrorCodeEnum(), ErrorCodeEnum::STOP_CONDITION_TRIGGERED);
            auto result = link->getJobResultData(job);
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(std::dynamic_pointer_cast<DcDataset>(*result));
        } else {
            // POT_STATUS_MISMATCH is not suppressed. doJob raises it, and getJobResultData raises
            // the recorded job error again.
            EXPECT_THROW(link->doJob(job), VarnelLinkException);
            try {
                link->getJobResultData(job);
                ADD_FAILURE() << "job error not raised";
            } catch (const VarnelLinkException& e) {
                EXPECT_EQ(e.error.getErrorCodeEnum(), ErrorCodeEnum::POT_STATUS_MISMATCH);
            }
        }
    }
    // Fetch errors are never suppressed, even when their code is.
    link->suppressDoJobException(ErrorCodeEnum::RESULT_DATA_DISCARDED);
    TestJob discarded("test_job", JobOptions{false, true});
    // The job never runs on the double; setJobId only gives it an identifier, as if it had been
    // accepted.
    discarded.setJobId("job-0000-9");
    EXPECT_THROW(link->getJobResultData(discarded), VarnelLinkException);
}
