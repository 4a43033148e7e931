// How a connection ends, seen from the session: a peer that closes or breaks the WebSocket and then falls
// silent, and a disconnect while an attempt is still running.

#include "sessiontestsupport.h"

#include <vector>

namespace json = boost::json;

namespace {

using Conn = VarnelLinkConnectionStatusEnum;

// A job that runs until the test releases it.
JobScript gatedScript() {
    return JobScript{nullptr, [](JobRun& run) {
                         run.waitForRelease(10s);
                     }};
}

// Status changes as the owner sees them, and whether any came after the owner's disconnect returned.
struct StatusLog {
    void attach(LinkJsonSession& session) {
        session.setConnectionStatusCallback([this](Conn status) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
            afterDisconnect = afterDisconnect || disconnectReturned;
            changed.notify_all();
        });
    }
    bool waitFor(Conn status, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return !statuses.empty() && statuses.back() == status; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Conn> statuses;
    bool disconnectReturned = false;
    bool afterDisconnect = false;
};

} // namespace

using SessionConnectionEnd = DoubleFixture;

TEST_F(SessionConnectionEnd, PeerThatEndsTheWebSocketAndFallsSilentFailsEverythingPendingAtOnce) {
    struct Case {
        const char* what;
        std::string frame;
    };
    const Case cases[] = {
        {"close frame", rawCloseFrame(1000)},
        {"reserved opcode", rawServerFrame(0x3, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkJsonSession& s = connected();
        StatusLog log;
        log.attach(s);
        station->resetJobGate();
        station->setJobScript("test_job", gatedScript());
        TestJob job;
        auto running = std::async(std::launch::async, [&] { return s.doJob(job); });
        ASSERT_TRUE(waitUntil([&] { return !job.acceptedJobId().empty(); }));

        station->setResponder("/status", [&c](const json::object&, const DoubleConnectionPtr& connection) {
            connection->goRaw();
            connection->sendRaw(c.frame);
            return std::nullopt;
        });
        auto pending = std::async(std::launch::async, [&] {
            return s.sendRequest({{"do", "/status"}}, 60000);
        });

        ASSERT_EQ(pending.wait_for(3s), std::future_status::ready) << "the request still waits";
        EXPECT_EQ(errorOf(pending.get()).getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_WAS_CLOSED);
        ASSERT_EQ(running.wait_for(3s), std::future_status::ready) << "the job still waits";
        EXPECT_EQ(running.get().getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_WAS_CLOSED);
        EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::CONNECTION_LOSS);
        EXPECT_TRUE(log.waitFor(Conn::DISCONNECTED, 2s));
        EXPECT_EQ(s.getConnectionStatus(), Conn::DISCONNECTED);
        // A new request fails at once instead of waiting for its time-out.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(errorOf(s.sendRequest({{"do", "/status"}}, 60000)).getErrorCodeEnum(),
                  ErrorCodeEnum::OPERATION_TIMED_OUT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        finishesWithin(5s, [&] { return s.disconnect(); });

        station->clearResponder("/status");
        station->releaseJobs();
        session.reset();
    }
}

TEST_F(SessionConnectionEnd, DisconnectRightAfterAsyncConnectCancelsTheAttempt) {
    // The upgrade is never answered: only a cancelled attempt ends before the 30 s handshake limit.
    server.setUpgradeAnswer(UpgradeAnswer::silent());
    session = makeSession();
    StatusLog log;
    log.attach(*session);
    std::future<ErrorObject> attempt = session->asyncConnect();
    const auto start = std::chrono::steady_clock::now();
    finishesWithin(40s, [&] { return session->disconnect(); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_EQ(attempt.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(attempt.get().getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_FAILED);
    EXPECT_EQ(session->getConnectionStatus(), Conn::DISCONNECTED);
    std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.statuses.empty());
}

TEST_F(SessionConnectionEnd, NothingIsReportedAfterADisconnectThatFollowsAnAsyncConnect) {
    session = makeSession();
    StatusLog log;
    log.attach(*session);
    for (int i = 0; i < 20; ++i) {
        std::future<ErrorObject> attempt = session->asyncConnect();
        if (i % 2 == 1) {
            // Every other round disconnects a connection that is up.
            ASSERT_EQ(attempt.wait_for(2s), std::future_status::ready);
        }
        EXPECT_TRUE(session->disconnect().isNone());
        {
            std::lock_guard lock(log.mutex);
            log.disconnectReturned = true;
        }
        ASSERT_EQ(attempt.wait_for(0s), std::future_status::ready);
        EXPECT_EQ(session->getConnectionStatus(), Conn::DISCONNECTED);
        std::lock_guard lock(log.mutex);
        // Either the attempt never came up, or it came up and was ended by the disconnect.
        if (!log.statuses.empty()) {
            EXPECT_EQ(log.statuses.back(), Conn::DISCONNECTED);
        }
        log.statuses.clear();
        log.disconnectReturned = false;
    }
    std::lock_guard lock(log.mutex);
    EXPECT_FALSE(log.afterDisconnect);
}
