// Shared pieces of the session tests: a minimal job, a session connected to the in-process workstation
// double on 127.0.0.1, and bounded waits.
#pragma once

#include "support/jsonworkstation.h"
#include "support/workstationdouble.h"
#include "varnel_link_json/jobs/measurementjob.h"
#include "varnel_link_json/link_json_session.h"

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

// A job of an arbitrary type that counts its handler registrations and can fail while reading its result.
class TestJob : public MeasurementJob {
public:
    explicit TestJob(std::string type = "test_job", JobOptions options = {})
        : MeasurementJob(options), type(std::move(type)) {}

    // As if the workstation had accepted the job under this identifier.
    void setJobId(std::string id) {
        JobInfo info;
        info.job_id = std::move(id);
        setLastJobInfo(info);
    }

    // The session hands the accepted job's information over on its transport thread; tests that watch
    // for it from their own thread read this copy.
    void setLastJobInfo(const JobInfo& info) override {
        {
            std::lock_guard lock(acceptedMutex);
            acceptedId = info.job_id;
        }
        MeasurementJob::setLastJobInfo(info);
    }
    std::string acceptedJobId() const {
        std::lock_guard lock(acceptedMutex);
        return acceptedId;
    }

    const std::string& getName() const override { return type; }
    boost::json::object getParameterObject() const override { return parameters; }
    void setEventHandlers(LinkJsonSession& session) override {
        ++handlersSet;
        session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, rowsHandler);
    }
    void removeEventHandlers(LinkJsonSession& session) override {
        ++handlersRemoved;
        session.clearEventHandler(EventTypeEnum::LIVE_DATA_ROWS, rowsHandler);
    }
    void extractJobResult(const boost::json::object& message) override {
        if (throwOnResult) {
            throw std::runtime_error("result unreadable");
        }
        if (const auto* result = message.if_contains("result")) {
            lastResult = *result;
        }
    }

    std::string type;
    boost::json::object parameters{{"value", 1}};
    std::atomic<int> handlersSet{0};
    std::atomic<int> handlersRemoved{0};
    std::atomic<int> rowsSeen{0};
    bool throwOnResult = false;
    mutable std::mutex acceptedMutex;
    std::string acceptedId;
    boost::json::value lastResult;
    LinkJsonSession::RawEventHandlerPtr rowsHandler = std::make_shared<LinkJsonSession::RawEventHandler>(
        [this](const boost::json::object&) { ++rowsSeen; });
};

// Test-only access to the session's download time-out, which has no setter.
struct LinkJsonSessionTestAccess {
    static void setDownloadTimeout(LinkJsonSession& session, std::chrono::milliseconds timeout) {
        session.downloadTimeout = timeout.count();
    }
    // Request and download time-outs the session still holds, with their timers.
    static std::size_t timeoutsHeld(LinkJsonSession& session) { return session.timeoutsHeld(); }
    // Whether the download waiting now has had its request accepted.
    static bool downloadAccepted(LinkJsonSession& session) {
        std::lock_guard lock(session.pendingDownloadMutex);
        return session.pendingDownload &&
               session.pendingDownloadFacts.reply == LinkJsonSession::DownloadReply::ACCEPTED;
    }
};

class DoubleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        station = std::make_unique<JsonWorkstation>(server);
        server.start();
    }

    void TearDown() override {
        session.reset();
        server.stop();
        station.reset();
    }

    std::string port() const { return std::to_string(server.port()); }

    std::unique_ptr<LinkJsonSession> makeSession() {
        return std::make_unique<LinkJsonSession>("127.0.0.1", port(), VarnelLinkConnectionFlags::NONE, "",
                                                 "");
    }

    LinkJsonSession& connected() {
        session = makeSession();
        const ErrorObject error = session->connect();
        EXPECT_TRUE(error.isNone()) << error.getMessageFormatted();
        return *session;
    }

    WorkstationDouble server;
    std::unique_ptr<JsonWorkstation> station;
    std::unique_ptr<LinkJsonSession> session;
};

inline ErrorObject errorOf(const boost::json::object& reply) {
    return LinkJsonSession::getError(reply);
}

// Polls `condition` until it holds or `limit` passes.
template <typename Condition> bool waitUntil(Condition condition, std::chrono::milliseconds limit = 2000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Runs `body` on a thread of its own and fails the test instead of hanging when it does not finish.
template <typename Body> auto finishesWithin(std::chrono::milliseconds limit, Body body) {
    auto future = std::async(std::launch::async, std::move(body));
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "did not finish within " << limit.count() << " ms";
        std::abort(); // a deadlocked thread cannot be joined
    }
    return future.get();
}
