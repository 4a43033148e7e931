// The job road of the session: "/job/start", pending jobs until their JOB_DONE, the blocking and the
// asynchronous runs, waiting for a job the workstation already knows, and the parameter check.

#include "varnel_link_json/link_json_session.h"

#include "json_common/logging/errorobject_json.h"
#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/common/jobrequest_json.h"
#include "varnel_link_json/link_json_session_detail.h"

#include <boost/json/value_to.hpp>

#include <atomic>
#include <utility>

namespace json = boost::json;

namespace {

// Removes the job's event handlers on every way out, a throwing processJobResult included.
class EventHandlerGuard {
public:
    // The guard hands the session to the job's setEventHandlers as soon as it exists, and the
    // destructor calls removeEventHandlers with the same session, so each install is matched by
    // exactly one removal.
    EventHandlerGuard(AbstractMeasurementJob& job, LinkJsonSession& session) : job(job), session(session) {
        job.setEventHandlers(session);
    }
    ~EventHandlerGuard() { job.removeEventHandlers(session); }
    // Copying is deleted because a copy's destructor would call removeEventHandlers a second time
    // for a single install.
    EventHandlerGuard(const EventHandlerGuard&) = delete;
    EventHandlerGuard& operator=(const EventHandlerGuard&) = delete;

private:
    AbstractMeasurementJob& job;
    LinkJsonSession& session;
};

// Builds a message shaped like a real JOB_DONE, so a waiter reads a refused start the same way it
// reads a finished job. The job_id is "void" because no job was created. The error is put both at
// the top and inside job_info, so readers of either place find it.
json::object refusedStartMessage(const std::string& requestId, const json::value& error) {
    json::object jobInfo;
    jobInfo["job_id"] = "void";
    jobInfo["status"] = LinkJsonSession::JOB_STATUS_FAILED;
    jobInfo["status_detail"] = LinkJsonSession::JOB_STATUS_DETAIL_FAILED_TO_CREATE;
    jobInfo["error"] = error;
    json::object message;
    message["type"] = "JOB_DONE";
    message["error"] = error;
    message["request_id"] = requestId;
    message["job_info"] = std::move(jobInfo);
    return message;
}

// The job's claim on one run, ended on every way out.
class RunClaim {
public:
    // `claimed` keeps the result of tryStartRun. The destructor calls endRun only when the claim
    // was won, so a refused claim never ends a run that belongs to another caller.
    explicit RunClaim(AbstractMeasurementJob& job) : job(job), claimed(job.tryStartRun()) {}
    ~RunClaim() {
        if (claimed) {
            job.endRun();
        }
    }
    RunClaim(const RunClaim&) = delete;
    RunClaim& operator=(const RunClaim&) = delete;
    // Explicit, so a claim can be tested in an if statement but is never turned into a number or a
    // bool by accident.
    explicit operator bool() const { return claimed; }

private:
    AbstractMeasurementJob& job;
    bool claimed;
};

// The request id is empty because a refused run has sent no request that the message could answer.
json::object refusedRunMessage(const ErrorObject& error) {
    return refusedStartMessage(std::string(), errorObjectToJson(error));
}

// One-shot value shared by the waiter and whoever completes it first.
template <typename T> class OneShot {
public:
    void set(const T& value) {
        // Only the first caller flips `done`, so later completions are ignored. Without this, a
        // second set_value on the promise would throw std::future_error.
        if (!done.exchange(true)) {
            promise.set_value(value);
        }
    }
    // A std::promise hands out its future only once, so each OneShot takes it exactly once, before
    // it is shared with anyone else.
    std::future<T> future() { return promise.get_future(); }

private:
    std::atomic<bool> done{false};
    std::promise<T> promise;
};

} // namespace

void LinkJsonSession::doControlJob(const std::string& type, const json::object& parameters,
                                   const CompletionHandlerType& onJobDone, const json::array& stopConditions,
                                   const json::object& jobMeta, const JobOptions& options,
                                   AbstractMeasurementJob* job) {
    const std::string requestId = makeRequestId();
    // Registered before anything is sent. handleJobDone finds the callback by request_id, so a
    // JOB_DONE that arrives before the reply to the start request still finds its entry.
    addPendingJob(requestId, onJobDone, job);
    json::object request =
        makeJobRequestObject("/job/start", type, parameters, stopConditions, jobMeta, options);
    request["request_id"] = requestId;
    // The timeout is read once, so the request keeps the value that was in force when it was sent.
    const std::int32_t timeoutMs = requestTimeoutMs();
    const std::string text = session_detail::serialize(request);
    sendRawRequest(
        requestId, text,
        [this, requestId](const json::object& reply) {
            // An accepted start only refreshes the job's information. The callback stays pending
            // until the job's own JOB_DONE arrives through handleJobDone.
            if (wasSuccessful(reply)) {
                const json::value* jobInfo = reply.if_contains("job_info");
                if (jobInfo != nullptr && jobInfo->is_object()) {
                    updatePendingJob(requestId, jobInfo->get_object());
                }
                return;
            }
            // A reply without a readable error still ends the job instead of leaving it pending.
            const json::value* error = reply.if_contains("error");
            // Resolving erases the entry. A JOB_DONE that later carries the same request_id
            // therefore finds nothing, and the callback runs at most once.
            resolvePendingJob(
                requestId,
                refusedStartMessage(
                    requestId, error != nullptr ? *error : json::value(errorObjectToJson(getError(reply)))));
        },
        timeoutMs);
}

json::object LinkJsonSession::doControlJob(const std::string& type, const json::object& parameters,
                                           const json::array& stopConditions, const json::object& jobMeta,
                                           const JobOptions& options, AbstractMeasurementJob* job) {
    // A refusal is answered with a JOB_DONE-shaped message before any request is sent, so the
    // caller handles it like any other failed job.
    if (auto refused = refuseOnCallbackThread("doControlJob")) {
        return refusedRunMessage(*refused);
    }
    // Shared because the completion callback stored in the pending job holds its own reference,
    // and that reference may outlive this frame.
    auto done = std::make_shared<OneShot<json::object>>();
    std::future<json::object> message = done->future();
    doControlJob(
        type, parameters, [done](const json::object& message) { done->set(message); }, stopConditions,
        jobMeta, options, job);
    // Held by the pending job only: dropped uncalled, it ends the wait with an exception.
    done.reset();
    // Blocks until resolvePendingJob calls the callback, which happens either through the job's
    // JOB_DONE or through a refused start reply.
    return message.get();
}

json::object LinkJsonSession::doControlJob(AbstractMeasurementJob& job) {
    if (auto refused = refuseOnCallbackThread("doControlJob")) {
        return refusedRunMessage(*refused);
    }
    // The claim is held for the whole blocking run and ends when this overload returns, even if
    // the run throws.
    RunClaim claim(job);
    if (!claim) {
        return refusedRunMessage(AbstractMeasurementJob::alreadyRunningError());
    }
    return runClaimedJob(job);
}

// The caller must already hold the job's run claim. This method copies the job's description,
// blocks on the start, and passes the resulting message to processJobResult. If reading that
// result fails, the job is marked failed with RUNTIME_ERROR, but the original message is still
// returned.
json::object LinkJsonSession::runClaimedJob(AbstractMeasurementJob& job) {
    const JobOptions options = job.getJobOptions();
    const json::object jobMeta = job.getMetaDataObject();
    const json::array stopConditions = job.getStopConditionsArray();
    const json::object parameters = job.getParameterObject();
    const std::string name = job.getName();
    json::object message = doControlJob(name, parameters, stopConditions, jobMeta, options, &job);
    const auto read = session_detail::readWorkstationData([&] { job.processJobResult(message); });
    if (!read) {
        job.setFailed(ErrorObject(read.error()), JobStatusDetailEnum::RUNTIME_ERROR);
    }
    return message;
}

// The meta data comes from the argument rather than from the job. doJobAsync passes an empty
// object here.
void LinkJsonSession::doControlJob(AbstractMeasurementJob& job, const CompletionHandlerType& onJobDone,
                                   const json::object& jobMeta) {
    const JobOptions options = job.getJobOptions();
    const json::array stopConditions = job.getStopConditionsArray();
    const json::object parameters = job.getParameterObject();
    const std::string name = job.getName();
    doControlJob(name, parameters, onJobDone, stopConditions, jobMeta, options, &job);
}

ErrorObject LinkJsonSession::doJob(AbstractMeasurementJob& job) {
    if (auto refused = refuseOnCallbackThread("doJob")) {
        return *refused;
    }
    RunClaim claim(job);
    if (!claim) {
        // The job is another caller's now: nothing is sent and the job is left as it is.
        return AbstractMeasurementJob::alreadyRunningError();
    }
    {
        // The guard lives in an inner scope, so the handlers are removed before the job's last
        // information is read and returned.
        EventHandlerGuard handlers(job, *this);
        runClaimedJob(job);
    }
    // Returns the error last stored on the job, whether it came from updatePendingJob,
    // processJobResult or setFailed.
    return job.getLastJobInfo().error;
}

void LinkJsonSession::doJobAsync(AbstractMeasurementJob& job, const CompletionHandlerType& onJobDone) {
    // There is no callback-thread refusal here, because this call does not wait. A refused claim
    // is reported at once and synchronously through onJobDone, if one was given.
    if (!job.tryStartRun()) {
        if (onJobDone) {
            onJobDone(refusedRunMessage(AbstractMeasurementJob::alreadyRunningError()));
        }
        return;
    }
    // The handlers are installed by hand rather than with a guard, because they must stay in place
    // after this call returns, until the completion callback removes them.
    job.setEventHandlers(*this);
    // A raw pointer is captured, so the job has to stay alive until the completion callback has
    // run.
    AbstractMeasurementJob* const target = &job;
    doControlJob(
        job,
        [this, target, onJobDone](const json::object& message) {
            // Removed before the caller hears of the end: once its callback runs, the caller may release
            // the job (or run it again), and nothing of the library touches it afterwards.
            target->removeEventHandlers(*this);
            target->endRun();
            if (onJobDone) {
                onJobDone(message);
            }
        },
        json::object());
}

ErrorObject LinkJsonSession::waitForJobToFinish(AbstractMeasurementJob& job) {
    if (auto refused = refuseOnCallbackThread("waitForJobToFinish")) {
        return *refused;
    }
    const std::string jobId = job.getLastJobInfo().job_id;
    // An unknown id fails at once and marks the job failed, without asking the workstation
    // anything.
    if (session_detail::isUnknownJobId(jobId)) {
        ErrorObject error = session_detail::jobIdNotFound("job", "job_id", jobId);
        job.setFailed(ErrorObject(error), JobStatusDetailEnum::RUNTIME_ERROR);
        return error;
    }
    auto done = std::make_shared<OneShot<ErrorObject>>();
    std::future<ErrorObject> result = done->future();
    const std::shared_ptr<VarnelLinkEventHandler> handler =
        VarnelLinkEventHandler::makeJobDoneEventHandler([done, jobId](const JobInfo& info) {
            // Every JOB_DONE reaches this handler, so only the one carrying this job's id
            // completes the wait.
            if (info.job_id == jobId) {
                done->set(info.error);
            }
        });
    // When the pending operation is cancelled, the wait still ends: a manual stop becomes
    // STOPPED_MANUALLY and any other reason becomes CONNECTION_WAS_CLOSED.
    auto operation = std::make_shared<PendingOperation>([done](CancellationReason reason) {
        if (reason == CancellationReason::MANUAL_STOP) {
            done->set(ErrorObject(ErrorCodeEnum::STOPPED_MANUALLY,
                                  defaultErrorMessage(ErrorCodeEnum::STOPPED_MANUALLY)));
        } else {
            done->set(ErrorObject(ErrorCodeEnum::CONNECTION_WAS_CLOSED,
                                  defaultErrorMessage(ErrorCodeEnum::CONNECTION_WAS_CLOSED)));
        }
    });
    // Both are registered before the job list is asked for, so a JOB_DONE that arrives between the
    // list reply and result.get() is not lost.
    setEventHandler(handler);
    addPendingOperation(operation);
    // Cleanup is declared after the objects it refers to, so it is destroyed first. It removes the
    // operation and the handler on every return, including the one that waits.
    struct Cleanup {
        LinkJsonSession* session;
        std::shared_ptr<PendingOperation>& operation;
        const std::shared_ptr<VarnelLinkEventHandler>& handler;
        ~Cleanup() {
            session->deletePendingOperation(operation);
            session->clearEventHandler(handler);
        }
    } cleanup{this, operation, handler};

    // Passing false keeps finished jobs in the list, so a job that ended before this call is found
    // together with its error instead of being waited for.
    auto list = getJobInfoList(false);
    if (!list) {
        return list.error();
    }
    for (const JobInfo& info : *list) {
        if (info.job_id != jobId) {
            continue;
        }
        // Only a job that is still pending or running is waited for. A finished job returns its
        // stored error, and any value the OneShot received is ignored.
        if (info.status == JobStatusEnum::PENDING || info.status == JobStatusEnum::RUNNING) {
            return result.get();
        }
        return info.error;
    }
    // A job id missing from the workstation's list is treated like an unknown id: the job is
    // marked failed.
    ErrorObject error = session_detail::jobIdNotFound("job", "job_id", jobId);
    job.setFailed(ErrorObject(error), JobStatusDetailEnum::RUNTIME_ERROR);
    return error;
}

// Sends the job's description to "/job/check_parameters" and waits for the reply. A "SUCCESS"
// status gives an empty error. Any other status gives the reply's error object, or
// JSON_OBJECT_EXPECTED when there is none. A missing or non-string status gives a malformed-JSON
// error.
ErrorObject LinkJsonSession::checkJobParameters(AbstractMeasurementJob& job) {
    const JobOptions options = job.getJobOptions();
    const json::object jobMeta = job.getMetaDataObject();
    const json::array stopConditions = job.getStopConditionsArray();
    const json::object parameters = job.getParameterObject();
    const std::string name = job.getName();
    const json::object reply = sendRequest(
        makeJobRequestObject("/job/check_parameters", name, parameters, stopConditions, jobMeta, options),
        -1);
    const json::value* status = reply.if_contains("status");
    if (status == nullptr || !status->is_string()) {
        return session_detail::jsonMalformed("reply status invalid");
    }
    if (status->get_string() == "SUCCESS") {
        return ErrorObject();
    }
    const json::value* error = reply.if_contains("error");
    if (error != nullptr && error->is_object()) {
        return json::value_to<ErrorObject>(*error);
    }
    return ErrorObject(ErrorCodeEnum::JSON_OBJECT_EXPECTED,
                       defaultErrorMessage(ErrorCodeEnum::JSON_OBJECT_EXPECTED));
}

void LinkJsonSession::addPendingJob(const std::string& requestId, CompletionHandlerType callback,
                                    AbstractMeasurementJob* job) {
    std::lock_guard lock(pendingJobsMutex);
    // operator[] replaces an existing entry with the same request id, so its earlier callback is
    // dropped without being called.
    pendingJobs[requestId] = PendingJob{std::move(callback), job};
}

void LinkJsonSession::resolvePendingJob(const std::string& requestId, const json::object& message) {
    CompletionHandlerType callback;
    {
        std::lock_guard lock(pendingJobsMutex);
        const auto it = pendingJobs.find(requestId);
        if (it == pendingJobs.end()) {
            return;
        }
        // The callback is moved out under the lock and called after the lock is released. A
        // callback that calls back into the session's pending jobs therefore does not block on
        // pendingJobsMutex.
        callback = std::move(it->second.callback);
        pendingJobs.erase(it);
    }
    if (callback) {
        callback(message);
    }
}

void LinkJsonSession::updatePendingJob(const std::string& requestId, const json::object& jobInfo) {
    // Unreadable information of an accepted job is dropped: the job's JOB_DONE still ends it.
    const auto info = session_detail::readJobInfo(jobInfo);
    if (!info) {
        return;
    }
    std::lock_guard lock(pendingJobsMutex);
    const auto it = pendingJobs.find(requestId);
    // Entries registered without a job only wait for their callback, so there is nothing to update
    // for them.
    if (it != pendingJobs.end() && it->second.job != nullptr) {
        it->second.job->setLastJobInfo(*info);
    }
}

void LinkJsonSession::handleJobDone(const json::object& message) {
    const json::value* id = message.if_contains("request_id");
    // A message without a string request_id is dropped whole: no pending job is resolved and no
    // event handler is called.
    if (id == nullptr || !id->is_string()) {
        return;
    }
    // The pending job is resolved first, then the JOB_DONE event handlers are called with the same
    // message.
    resolvePendingJob(std::string(id->get_string()), message);
    callEventHandlers(EventTypeEnum::JOB_DONE, message);
}
