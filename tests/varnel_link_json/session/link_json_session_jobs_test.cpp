// The job road: start request, start reply, events, JOB_DONE, refusals, time-outs, losses and cancellation,
// the wait for a known job and the parameter check.

#include "sessiontestsupport.h"

#include "json_common/configuration/device/workstation_info.h"
#include "varnel_link_json/events/varnellinkeventhandler.h"

#include <boost/json/serialize.hpp>

namespace json = boost::json;

namespace {

// A job that streams rows and then waits for the test before it ends.
JobScript gatedScript(int rows = 2) {
    // Sends `rows` single-row events of the form [i, 1.0], then blocks until the test releases
    // jobs or 5 s pass.
    return JobScript{nullptr, [rows](JobRun& run) {
                         for (int i = 0; i < rows; ++i) {
                             run.sendLiveDataRows({{double(i), 1.0}});
                         }
                         run.waitForRelease(5s);
                     }};
}

// Sends one row, sets the result {"answer": 42} and ends without waiting for a release.
JobScript finishingScript() {
    return JobScript{nullptr, [](JobRun& run) {
                         run.sendLiveDataRows({{1.0, 2.0}});
                         run.setResult(json::object{{"answer", 42}});
                     }};
}

// Returns the keys in stored order, so the tests can check the order of fields in a request.
std::vector<std::string> keysOf(const json::object& object) {
    std::vector<std::string> keys;
    for (const auto& member : object) {
        keys.emplace_back(member.key());
    }
    return keys;
}

} // namespace

using SessionJobs = DoubleFixture;

// The session is made but never connected, so no job start can be sent.
TEST_F(SessionJobs, WithoutTransportTheJobFailsToCreateAtOnce) {
    session = makeSession();
    TestJob job;
    EXPECT_EQ(session->doJob(job).getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
    // "void" is the identifier a job keeps when it was never created.
    EXPECT_EQ(job.getLastJobInfo().job_id, "void");
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FAILED);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::FAILED_TO_CREATE);
    // Even on this early failure the job's handlers are set once and removed once.
    EXPECT_EQ(job.handlersSet.load(), 1);
    EXPECT_EQ(job.handlersRemoved.load(), 1);
}

TEST_F(SessionJobs, RunsAJobToItsEndWithEventsAndResult) {
    LinkJsonSession& s = connected();
    station->setJobScript("test_job", finishingScript());
    TestJob job("test_job", JobOptions{true, false});
    job.setMetaData({{"sample", "A1"}});

    std::vector<std::string> statuses;
    // Records the status text of each status-update event.
    auto status = VarnelLinkEventHandler::makeJobStatusUpdateEventHandler(
        [&](JobStatusEnum, const JobInfo& info) { statuses.push_back(info.getStatusString()); });
    s.setEventHandler(status);

    const ErrorObject error = s.doJob(job);
    EXPECT_TRUE(error.isNone()) << error.getMessageFormatted();
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FINISHED);
    EXPECT_GT(job.getLastJobInfo().job_id.size(), 4u);
    // finishingScript sends exactly one row, and the job saw it.
    EXPECT_EQ(job.rowsSeen.load(), 1);
    EXPECT_EQ(job.lastResult, (json::value(json::object{{"answer", 42}})));
    EXPECT_EQ(job.handlersRemoved.load(), 1);
    // Exactly one status update reaches the handler during this run.
    EXPECT_EQ(statuses, std::vector<std::string>{"RUNNING"});

    const json::object request = station->requests("/job/start").at(0);
    // The fields of the start request must come in this order, and the fields of its job in the
    // order below.
    EXPECT_EQ(keysOf(request), (std::vector<std::string>{"do", "job", "bypass_queue", "request_id"}));
    EXPECT_EQ(keysOf(request.at("job").as_object()),
              (std::vector<std::string>{"type", "parameters", "stop_conditions", "job_meta"}));
    // The metadata set on the job travels as job_meta.
    EXPECT_EQ(request.at("job").at("job_meta"), (json::value(json::object{{"sample", "A1"}})));
    EXPECT_EQ(request.at("job").at("parameters"), (json::value(json::object{{"value", 1}})));
}

TEST_F(SessionJobs, RefusedStartEndsTheJobWithTheWorkstationsError) {
    LinkJsonSession& s = connected();
    const json::object refusal = makeDoubleError("QUEUE_BYPASS_NOT_ALLOWED", "queue bypass not allowed");
    // The script answers the start with the refusal object and has no body to run.
    station->setJobScript("test_job", JobScript{[refusal](const json::object&) { return refusal; }, nullptr});
    TestJob job;
    // doControlJob returns the JOB_DONE message that ends the job. Its top-level error and its
    // job_info error both carry the refusal unchanged.
    const json::object message = s.doControlJob(job);
    EXPECT_EQ(message.at("type"), "JOB_DONE");
    EXPECT_EQ(message.at("error"), json::value(refusal));
    EXPECT_EQ(message.at("job_info").at("error"), json::value(refusal));
    // The job was refused before it was created, so it keeps the "void" identifier and
    // FAILED_TO_CREATE.
    EXPECT_EQ(message.at("job_info").at("job_id"), "void");
    EXPECT_EQ(message.at("job_info").at("status_detail"), "FAILED_TO_CREATE");
    EXPECT_EQ(job.getLastJobInfo().error.getErrorCodeEnum(), ErrorCodeEnum::QUEUE_BYPASS_NOT_ALLOWED);
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FAILED);
}

TEST_F(SessionJobs, UnreadableStartReplyEndsTheJobInsteadOfLeavingItPending) {
    LinkJsonSession& s = connected();
    station->setResponder("/job/start", [](const json::object&, const DoubleConnectionPtr&) {
        // The status is a number, not a text, so the start reply cannot be read.
        return json::object{{"status", 5}};
    });
    TestJob job;
    // finishesWithin fails the test if doJob takes longer than 5 s, which would mean the job had
    // been left pending.
    const ErrorObject error = finishesWithin(5s, [&] { return s.doJob(job); });
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::UNKNOWN_ERR);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::FAILED_TO_CREATE);
    // An unreadable reply ends only this job; the connection stays up.
    EXPECT_EQ(s.getConnectionStatus(), VarnelLinkConnectionStatusEnum::CONNECTED);
}

TEST_F(SessionJobs, StartReplyAfterTheTimeoutFailsToCreateAndLaterMessagesAreDropped) {
    LinkJsonSession& s = connected();
    // The start reply arrives 300 ms late, against a request time-out of 100 ms.
    s.setRequestTimeout(100ms);
    station->setJobStartMode(JobStartMode::ReplyLate, 300ms);
    std::atomic<int> jobDoneEvents{0};
    s.setEventHandler(
        VarnelLinkEventHandler::makeJobDoneEventHandler([&](const JobInfo&) { ++jobDoneEvents; }));
    TestJob job;
    EXPECT_EQ(s.doJob(job).getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::FAILED_TO_CREATE);
    EXPECT_EQ(job.getLastJobInfo().job_id, "void");
    // The job still runs on the workstation; its JOB_DONE reaches the JOB_DONE handlers only.
    EXPECT_TRUE(waitUntil([&] { return jobDoneEvents.load() == 1; }));
    // The late start reply does not give the already failed job an identifier.
    EXPECT_EQ(job.getLastJobInfo().job_id, "void");
}

TEST_F(SessionJobs, JobDoneBeforeTheStartReplyCompletesTheJob) {
    LinkJsonSession& s = connected();
    // The workstation sends JOB_DONE before its start reply, and doJob must still return success
    // with a finished job.
    station->setJobStartMode(JobStartMode::DoneBeforeReply);
    TestJob job;
    EXPECT_TRUE(s.doJob(job).isNone());
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FINISHED);
}

TEST_F(SessionJobs, StartReplyHandsOverJobInformationWhileTheCallerWaits) {
    LinkJsonSession& s = connected();
    station->setJobScript("test_job", gatedScript());
    TestJob job;
    auto running = std::async(std::launch::async, [&] { return s.doJob(job); });
    ASSERT_TRUE(station->waitForJobs(1, 2s));
    // This is the identifier the workstation assigned, taken from its own job list.
    const std::string jobId(station->jobList().at(0).at("job_id").as_string());
    ASSERT_TRUE(station->waitForJobStatus(jobId, "RUNNING", 2s));
    // While the job is gated, doJob has not returned, although the start reply has already been
    // sent.
    EXPECT_EQ(running.wait_for(50ms), std::future_status::timeout);
    // The job learns its identifier from the start reply while its caller is still waiting.
    EXPECT_TRUE(waitUntil([&] { return job.acceptedJobId() == jobId; }));
    station->releaseJobs();
    EXPECT_TRUE(running.get().isNone());
    // Both rows from gatedScript(2) reached the job before it ended.
    EXPECT_EQ(job.rowsSeen.load(), 2);
}

TEST_F(SessionJobs, StartReplyWithoutJobInformationKeepsTheCallerWaitingForJobDone) {
    LinkJsonSession& s = connected();
    station->setJobStartMode(JobStartMode::NoJobInfo);
    station->setJobScript("test_job", gatedScript(0));
    TestJob job;
    auto running = std::async(std::launch::async, [&] { return s.doJob(job); });
    ASSERT_TRUE(station->waitForJobs(1, 2s));
    // Without job information the caller keeps waiting and the job has no identifier until
    // JOB_DONE arrives.
    EXPECT_EQ(running.wait_for(200ms), std::future_status::timeout);
    EXPECT_TRUE(job.acceptedJobId().empty());
    station->releaseJobs();
    EXPECT_TRUE(running.get().isNone());
}

TEST_F(SessionJobs, ConnectionLossAndCancellationEndRunningJobs) {
    struct Case {
        bool cancel;
        ErrorCodeEnum code;
        JobStatusDetailEnum detail;
    };
    // Two runs: the first drops the connection, the second cancels, and each expects its own code
    // and detail.
    for (const Case c :
         {Case{false, ErrorCodeEnum::CONNECTION_WAS_CLOSED, JobStatusDetailEnum::CONNECTION_LOSS},
          Case{true, ErrorCodeEnum::STOPPED_MANUALLY, JobStatusDetailEnum::STOPPED_BY_USER}}) {
        LinkJsonSession& s = connected();
        station->resetJobGate();
        station->setJobScript("test_job", gatedScript(0));
        TestJob job;
        auto running = std::async(std::launch::async, [&] { return s.doJob(job); });
        // The test waits for acceptance so that the loss or cancellation hits a running job, not
        // its start.
        ASSERT_TRUE(waitUntil([&] { return !job.acceptedJobId().empty(); }));
        const std::string jobId = job.acceptedJobId();
        ASSERT_FALSE(jobId.empty());
        // The number of texts sent so far, used to show that cancelling sends nothing to the
        // workstation.
        const std::size_t sentBefore = station->requestTexts().size();
        if (c.cancel) {
            s.cancelPendingOperations();
        } else {
            station->dropAll();
        }
        EXPECT_EQ(running.get().getErrorCodeEnum(), c.code);
        EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::FAILED);
        EXPECT_EQ(job.getLastJobInfo().status_detail, c.detail);
        // The identifier from the start reply is kept through the failure.
        EXPECT_EQ(job.getLastJobInfo().job_id, jobId);
        EXPECT_EQ(job.handlersRemoved.load(), 1);
        if (c.cancel) {
            EXPECT_EQ(station->requestTexts().size(), sentBefore); // nothing was sent
        }
        // The gated job is released so that it ends on the workstation before the session is reset
        // for the next case.
        station->releaseJobs();
        session.reset();
    }
}

TEST_F(SessionJobs, WorkstationStopEndsTheRunningJobThroughItsJobDone) {
    LinkJsonSession& s = connected();
    station->setJobScript("test_job", gatedScript(0));
    TestJob job;
    auto running = std::async(std::launch::async, [&] { return s.doJob(job); });
    ASSERT_TRUE(waitUntil([&] { return !job.acceptedJobId().empty(); }));
    // The stop mode is sent as queue "flush", as the check below confirms. The running job then
    // ends with STOPPED_MANUALLY.
    s.sendStop(QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH);
    EXPECT_EQ(running.get().getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::STOPPED_BY_USER);
    EXPECT_EQ(station->requests("/stop").at(0).at("queue"), "flush");
}

TEST_F(SessionJobs, CancelledJobCallbackMayStartTheNextJob) {
    LinkJsonSession& s = connected();
    station->setJobScript("test_job", gatedScript(0));
    TestJob first;
    TestJob second;
    std::promise<json::object> secondDone;
    // The first job's callback starts the second job from inside the cancellation that ends the
    // first.
    s.doJobAsync(first, [&](const json::object&) {
        // Would deadlock if the cancellation still held the pending-jobs lock.
        s.doJobAsync(second, [&](const json::object& message) { secondDone.set_value(message); });
    });
    ASSERT_TRUE(station->waitForJobs(1, 2s));
    // The 5 s limit turns a deadlock in the cancellation into a test failure instead of a hang.
    finishesWithin(5s, [&] { s.cancelPendingOperations(); });
    // The second job's start reached the workstation, so the nested call went through.
    ASSERT_TRUE(station->waitForJobs(2, 2s));
    station->releaseJobs();
    auto done = secondDone.get_future();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(done.get().at("job_info").at("status"), "FINISHED");
    // The cancelled first job still had its handlers removed exactly once.
    EXPECT_EQ(first.handlersRemoved.load(), 1);
}

TEST_F(SessionJobs, UnreadableResultIsAnErrorValueAndTheHandlersAreRemoved) {
    LinkJsonSession& s = connected();
    TestJob job;
    // The test job is set to throw when it is handed its result.
    job.throwOnResult = true;
    // The throw becomes JSON_MALFORMED with RUNTIME_ERROR detail instead of escaping doJob. The
    // handlers are still removed once.
    EXPECT_EQ(s.doJob(job).getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::FAILED);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::RUNTIME_ERROR);
    EXPECT_EQ(job.handlersSet.load(), 1);
    EXPECT_EQ(job.handlersRemoved.load(), 1);
    EXPECT_FALSE(job.isRunning());
}

TEST_F(SessionJobs, AJobRunsOnceAtATime) {
    LinkJsonSession& s = connected();
    station->setJobScript("test_job", gatedScript(0));
    TestJob job;
    EXPECT_FALSE(job.isRunning());
    auto first = std::async(std::launch::async, [&] { return s.doJob(job); });
    // The double holds the start request before the client has read its reply.
    ASSERT_TRUE(waitUntil([&] { return !job.acceptedJobId().empty(); }));
    EXPECT_TRUE(job.isRunning());
    const std::string acceptedId = job.acceptedJobId();

    // A second run of the same object, blocking or not, is refused at once and sends nothing.
    const ErrorObject refused = s.doJob(job);
    // A second run of a job that is still running is refused with UNEXPECTED_EXCEPTION.
    EXPECT_EQ(refused.getErrorCodeEnum(), ErrorCodeEnum::UNEXPECTED_EXCEPTION);
    std::promise<json::object> asyncRefused;
    s.doJobAsync(job, [&](const json::object& message) { asyncRefused.set_value(message); });
    EXPECT_EQ(errorOf(asyncRefused.get_future().get()).getErrorCodeEnum(),
              ErrorCodeEnum::UNEXPECTED_EXCEPTION);
    // Only the first start went out, the handlers were set once, and the job's identifier is
    // untouched.
    EXPECT_EQ(station->requestCount("/job/start"), 1u);
    EXPECT_EQ(job.handlersSet.load(), 1);
    EXPECT_EQ(job.getLastJobInfo().job_id, acceptedId);

    station->releaseJobs();
    EXPECT_TRUE(first.get().isNone());
    EXPECT_FALSE(job.isRunning());
    // Ended, it runs again, also asynchronously, and a copy is a job of its own.
    EXPECT_TRUE(s.doJob(job).isNone());
    std::promise<void> asyncDone;
    s.doJobAsync(job, [&](const json::object&) { asyncDone.set_value(); });
    asyncDone.get_future().get();
    EXPECT_TRUE(waitUntil([&] { return !job.isRunning(); }));
}

TEST_F(SessionJobs, LastJobInformationIsReadSafelyWhileTheJobRuns) {
    LinkJsonSession& s = connected();
    station->setJobScript("test_job", gatedScript(3));
    TestJob job;
    std::atomic<bool> done{false};
    // Reads while the transport thread writes the information of the accepted job and of its end.
    auto reader = std::async(std::launch::async, [&] {
        std::size_t reads = 0;
        while (!done.load()) {
            // The reads are summed so that their results are used; the total itself is not
            // checked.
            reads += job.getLastJobInfo().job_id.size() + static_cast<std::size_t>(job.wasSuccessful());
        }
        return reads;
    });
    auto running = std::async(std::launch::async, [&] { return s.doJob(job); });
    ASSERT_TRUE(waitUntil([&] { return !job.acceptedJobId().empty(); }));
    station->releaseJobs();
    EXPECT_TRUE(running.get().isNone());
    // The reader stops only after doJob has returned, so its reads overlapped both the acceptance
    // and the end.
    done = true;
    reader.get();
    EXPECT_TRUE(job.wasSuccessful());
}

TEST_F(SessionJobs, BlockingCallsFromCallbacksAreRefusedAtOnce) {
    LinkJsonSession& s = connected();
    std::promise<std::vector<ErrorCodeEnum>> fromCallback;
    auto handler = VarnelLinkEventHandler::makeJobDoneEventHandler([&](const JobInfo&) {
        TestJob other;
        Resource resource("res-1", ResourceTypeEnum::WAVE);
        std::string content;
        // Each of these blocking calls is made from inside a JOB_DONE callback, and every one must
        // come back with UNEXPECTED_EXCEPTION.
        std::vector<ErrorCodeEnum> codes{
            s.doJob(other).getErrorCodeEnum(),
            s.waitForJobToFinish(other).getErrorCodeEnum(),
            s.getWorkstationStatus().error().getErrorCodeEnum(),
            s.retrieveFullResource(resource, content, 0).getErrorCodeEnum(),
            s.downloadResourceToFile(resource, "/nonexistent/x").getErrorCodeEnum(),
            LinkJsonSession::id("127.0.0.1", port(), 1000ms).error().getErrorCodeEnum(),
        };
        // The codes are handed to the test thread, which checks them after doJob returns.
        fromCallback.set_value(codes);
    });
    s.setEventHandler(handler);
    TestJob job;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.doJob(job).isNone());
    for (ErrorCodeEnum code : fromCallback.get_future().get()) {
        EXPECT_EQ(code, ErrorCodeEnum::UNEXPECTED_EXCEPTION);
    }
    // Refused, not timed out: the request time-out is 1000 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
    s.clearEventHandler(handler);
    // None of the refused calls sent anything: there is no /status request and still only one job
    // start.
    EXPECT_EQ(station->requestCount("/status"), 0u);
    EXPECT_EQ(station->requestCount("/job/start"), 1u);

    // The same on the thread that runs the time-outs: a handler called with OPERATION_TIMED_OUT.
    station->setResponder("/unanswered",
                          [](const json::object&, const DoubleConnectionPtr&) { return std::nullopt; });
    // The responder never answers /unanswered, so this request ends by its 50 time-out.
    std::promise<std::vector<ErrorCodeEnum>> fromTimeout;
    // Inside the time-out callback, the reply carries OPERATION_TIMED_OUT and the nested blocking
    // calls are refused as well.
    s.sendRequest(
        json::object{{"do", "/unanswered"}},
        [&](const json::object& reply) {
            TestJob other;
            const auto status = s.getWorkstationStatus();
            fromTimeout.set_value({errorOf(reply).getErrorCodeEnum(), s.doJob(other).getErrorCodeEnum(),
                                   status ? ErrorCodeEnum::NONE : status.error().getErrorCodeEnum()});
        },
        50);
    EXPECT_EQ(
        fromTimeout.get_future().get(),
        (std::vector<ErrorCodeEnum>{ErrorCodeEnum::OPERATION_TIMED_OUT, ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                                    ErrorCodeEnum::UNEXPECTED_EXCEPTION}));
    EXPECT_EQ(station->requestCount("/status"), 0u);
    EXPECT_EQ(station->requestCount("/job/start"), 1u);
}

TEST_F(SessionJobs, AsyncStartSendsEmptyMetaAndRemovesHandlersBeforeTheCallback) {
    LinkJsonSession& s = connected();
    TestJob job;
    job.setMetaData({{"sample", "A1"}});
    std::promise<int> removedDuringCallback;
    s.doJobAsync(job,
                 [&](const json::object&) { removedDuringCallback.set_value(job.handlersRemoved.load()); });
    // The job's handlers were already removed when the asynchronous callback ran.
    EXPECT_EQ(removedDuringCallback.get_future().get(), 1);
    // The asynchronous start sends an empty job_meta, even though metadata was set on the job.
    EXPECT_EQ(station->requests("/job/start").at(0).at("job").at("job_meta"), json::value(json::object()));
}

TEST_F(SessionJobs, TwoJobsFromTwoThreadsCompleteTheirOwnCallers) {
    LinkJsonSession& s = connected();
    station->setJobScript("a", JobScript{nullptr, [](JobRun& run) {
                                             run.setResult("a");
                                         }});
    station->setJobScript("b", JobScript{nullptr, [](JobRun& run) {
                                             run.setResult("b");
                                         }});
    TestJob a("a");
    TestJob b("b");
    auto ra = std::async(std::launch::async, [&] { return s.doJob(a); });
    auto rb = std::async(std::launch::async, [&] { return s.doJob(b); });
    EXPECT_TRUE(ra.get().isNone());
    EXPECT_TRUE(rb.get().isNone());
    EXPECT_EQ(a.lastResult, "a");
    EXPECT_EQ(b.lastResult, "b");
    const auto starts = station->requests("/job/start");
    ASSERT_EQ(starts.size(), 2u);
    // Each start carries its own request_id, so each reply reaches the caller that sent it.
    EXPECT_NE(starts[0].at("request_id"), starts[1].at("request_id"));
}

using SessionWait = DoubleFixture;

TEST_F(SessionWait, UnknownJobIdentifiersFailWithoutAsking) {
    LinkJsonSession& s = connected();
    // An empty identifier and "void" both fail at once, without any request to the workstation.
    for (const std::string id : {"", "void"}) {
        TestJob job;
        JobInfo info;
        info.job_id = id;
        job.setLastJobInfo(info);
        const ErrorObject error = s.waitForJobToFinish(job);
        EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::ID_NOT_FOUND);
        // The message quotes the identifier as it stands, so the empty one gives '' in the text.
        EXPECT_EQ(error.getMessageFormatted(), "could not find job with job_id '" + id + "'");
        EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::RUNTIME_ERROR);
        EXPECT_EQ(s.getJobInfo(job).error().getErrorCodeEnum(), ErrorCodeEnum::ID_NOT_FOUND);
    }
    // Neither the waits nor the getJobInfo calls sent anything.
    EXPECT_TRUE(station->requestTexts().empty());

    TestJob missing;
    JobInfo info;
    info.job_id = "job-not-listed";
    missing.setLastJobInfo(info);
    // An identifier that is missing from the workstation's list costs one /job/list request and
    // then fails.
    EXPECT_EQ(s.waitForJobToFinish(missing).getErrorCodeEnum(), ErrorCodeEnum::ID_NOT_FOUND);
    EXPECT_EQ(station->requestCount("/job/list"), 1u);
}

TEST_F(SessionWait, FinishedJobAnswersAtOnceAndRunningJobAtItsOwnJobDone) {
    LinkJsonSession& s = connected();
    station->addJobInfo(json::object{{"job_id", "job-finished"},
                                     {"status", "FINISHED"},
                                     {"error", makeDoubleError("POT_STATUS_MISMATCH", "mismatch")}});
    TestJob finished;
    JobInfo info;
    info.job_id = "job-finished";
    finished.setLastJobInfo(info);
    // A job that has already finished answers at once with the error from its listed information.
    EXPECT_EQ(s.waitForJobToFinish(finished).getErrorCodeEnum(), ErrorCodeEnum::POT_STATUS_MISMATCH);

    station->setJobScript("test_job", gatedScript(0));
    station->setJobScript("other", JobScript{nullptr, [](JobRun& run) {
                                                 run.fail(makeDoubleError("POT_STATUS_MISMATCH", "mismatch"));
                                             }});
    // Started asynchronously; the wait below only knows the job's identifier.
    TestJob running;
    TestJob unrelated("other");
    std::promise<json::object> runningDone;
    s.doJobAsync(running, [&](const json::object& m) { runningDone.set_value(m); });
    ASSERT_TRUE(station->waitForJobs(2, 2s));
    // Index 1 is the new job, because index 0 is the finished job added above.
    const std::string jobId(station->jobList().at(1).at("job_id").as_string());
    ASSERT_TRUE(station->waitForJobStatus(jobId, "RUNNING", 2s));

    TestJob waiter;
    info.job_id = jobId;
    waiter.setLastJobInfo(info);
    auto waiting = std::async(std::launch::async, [&] { return s.waitForJobToFinish(waiter); });
    // The wait's list request is the second /job/list; the first came from the finished job's
    // wait.
    ASSERT_TRUE(station->waitForRequests("/job/list", 2, 2s));
    std::promise<void> unrelatedDone;
    s.doJobAsync(unrelated, [&](const json::object&) { unrelatedDone.set_value(); });
    unrelatedDone.get_future().get(); // another job's JOB_DONE does not end the wait
    // After the unrelated JOB_DONE, the wait is still blocked.
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    station->releaseJobs();
    EXPECT_TRUE(waiting.get().isNone());
    runningDone.get_future().get();
}

TEST_F(SessionWait, CancellationEndsTheWait) {
    LinkJsonSession& s = connected();
    station->addJobInfo(json::object{{"job_id", "job-running"}, {"status", "RUNNING"}});
    TestJob job;
    JobInfo info;
    info.job_id = "job-running";
    job.setLastJobInfo(info);
    auto waiting = std::async(std::launch::async, [&] { return s.waitForJobToFinish(job); });
    // Cancelled before or after the list's reply, the wait ends the same way.
    ASSERT_TRUE(station->waitForRequests("/job/list", 1, 2s));
    // Cancelling ends the wait with STOPPED_MANUALLY.
    s.cancelPendingOperations();
    EXPECT_EQ(waiting.get().getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
    EXPECT_EQ(job.getLastJobInfo().status, JobStatusEnum::UNKNOWN); // unchanged
}

TEST_F(SessionWait, CheckParametersReadsTheReply) {
    LinkJsonSession& s = connected();
    TestJob job;
    // With the default responder the check succeeds, and the request has exactly the fields listed
    // below.
    EXPECT_TRUE(s.checkJobParameters(job).isNone());
    const json::object request = station->requests("/job/check_parameters").at(0);
    EXPECT_EQ(keysOf(request), (std::vector<std::string>{"do", "job", "request_id"}));

    struct Case {
        json::object reply;
        ErrorCodeEnum code;
    };
    // A FAILED status with an error object gives that error's code. An error that is not an object
    // gives JSON_OBJECT_EXPECTED. A status that is not a text gives JSON_MALFORMED.
    const Case cases[] = {
        {json::object{{"status", "FAILED"},
                      {"error", makeDoubleError("PARAMETER_VALUE_TOO_HIGH", "too high")}},
         ErrorCodeEnum::PARAMETER_VALUE_TOO_HIGH},
        {json::object{{"status", "FAILED"}, {"error", "text"}}, ErrorCodeEnum::JSON_OBJECT_EXPECTED},
        {json::object{{"status", 1}}, ErrorCodeEnum::JSON_MALFORMED},
    };
    for (const Case& c : cases) {
        // The responder captures c by reference, which holds because the check runs within the
        // same iteration.
        station->setResponder("/job/check_parameters",
                              [&](const json::object&, const DoubleConnectionPtr&) { return c.reply; });
        EXPECT_EQ(s.checkJobParameters(job).getErrorCodeEnum(), c.code) << json::serialize(c.reply);
    }
    // Checking parameters never assigns a job identifier.
    EXPECT_EQ(job.getLastJobInfo().job_id, "");
}
