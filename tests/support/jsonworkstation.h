// The JSON protocol of the workstation double, on top of WorkstationDouble's WebSocket server: replies
// matched by "request_id", jobs with events and JOB_DONE, settings, identity, status, job list, the
// server's connection list, "/stop", and stored files ("resources") with chunked and one-frame
// downloads. Every received text is recorded so tests can assert key order and values, and faults can be
// injected per request path or per job.
//
// Jobs are handled by "job scripts" registered per job type: a script checks the job, then runs on a
// worker thread of its own after the start reply, streams events, may store a result and returns; the
// double then sends JOB_DONE. Technique scripts live in their own files and register either on one
// instance (setJobScript) or process-wide (registerDefaultJobScript, picked up by every instance made
// afterwards, the executable included).
//
// Threads: request handlers run on the server's loop thread; job scripts on their own threads, joined
// by stop() or the destructor. Every wait is bounded. Loopback only, through WorkstationDouble.
// Depends on WorkstationDouble, Boost.JSON and the error-code table of the library.
#pragma once

#include "support/workstationdouble.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JsonWorkstation;

// The error object of a reply, in the workstation's JSON form ({"number", "code", "message",
// "message_parameters"}); `code` must be a name of the error code table.
boost::json::object makeDoubleError(std::string_view code, std::string_view message,
                                    boost::json::array parameters = {});

// One accepted job, as its script sees it.
class JobRun {
public:
    const std::string& jobId() const { return jobId_; }
    const std::string& requestId() const { return requestId_; }
    // The start request as received, and its "job" member (type, parameters, stop_conditions, job_meta).
    const boost::json::object& request() const { return request_; }
    const boost::json::object& job() const { return job_; }
    const boost::json::object& parameters() const;
    JsonWorkstation& station() { return station_; }

    // Sends {"type": "EVENT", "event": event} to the connection that started the job.
    void sendEvent(boost::json::object event);
    // Sends a JOB_STATUS_UPDATE event and records the status in the job list.
    void setStatus(std::string_view status);
    // Sends a MESSAGE_FROM_JOB event.
    void sendLog(std::string_view severity, std::string_view message);
    // DC live data: the header event (LIVE_DATA_HEADER_EIS for impedance data), one rows event, the
    // finished event.
    void sendLiveDataHeader(const boost::json::object& header,
                            std::string_view eventType = "LIVE_DATA_HEADER");
    void sendLiveDataRows(const std::vector<std::vector<double>>& rows);
    void sendLiveDataFinished();

    // Stores the job's result as a JOB_RESULT resource: a DC result from its header (the JSON form of a
    // live-data header) and its columns, written column after column as little-endian doubles.
    void storeDcResult(const boost::json::object& dataHeader,
                       const std::vector<std::vector<double>>& columns);
    // Any result: the resource header object and the raw payload.
    void storeResult(std::string_view subType, boost::json::object header, std::string payload);

    // What JOB_DONE carries: "result" beside "job_info", and how the job ended.
    void setResult(boost::json::value result) { result_ = std::move(result); }
    void fail(boost::json::object error, std::string_view statusDetail = "RUNTIME_ERROR");
    void finishWith(std::string_view status, std::string_view statusDetail, boost::json::object error);

    // Blocks until the test releases the job (JsonWorkstation::releaseJobs), the job is stopped by
    // "/stop", or the time-out passes. True only when released.
    bool waitForRelease(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool stopped() const;
    // Cuts the TCP connection that started the job (a connection loss mid-job).
    void dropConnection();
    // Closes the job's connection `delay` after its JOB_DONE went out (a workstation that reboots).
    void closeConnectionAfterDone(std::chrono::milliseconds delay) { closeAfterDone_ = delay; }

private:
    friend class JsonWorkstation;
    JobRun(JsonWorkstation& station, DoubleConnectionPtr connection, boost::json::object request,
           std::string jobId);

    JsonWorkstation& station_;
    DoubleConnectionPtr connection_;
    boost::json::object request_;
    boost::json::object job_;
    std::string jobId_;
    std::string requestId_;
    std::optional<boost::json::value> result_;
    std::string finalStatus_ = "FINISHED";
    std::string finalDetail_ = "RUN_TO_COMPLETION";
    boost::json::object finalError_;
    std::optional<std::chrono::milliseconds> closeAfterDone_;
};

struct JobScript {
    // Checks the "job" member of "/job/start" and "/job/check_parameters"; an error object refuses it.
    // Empty: every job of the type is accepted.
    std::function<std::optional<boost::json::object>(const boost::json::object& job)> check;
    // Runs the accepted job after its start reply; JOB_DONE follows when it returns. Empty: the job
    // finishes at once.
    std::function<void(JobRun&)> run;
};

// How "/job/start" is answered, for tests of the start road.
enum class JobStartMode {
    Normal,          // reply with job_info, run the script, JOB_DONE
    NoJobInfo,       // a successful reply without "job_info"
    ReplyLate,       // the reply after `startReplyDelay`, then run as usual
    DoneBeforeReply, // JOB_DONE first, then the reply
    NoReply,         // nothing at all
};

class JsonWorkstation {
public:
    // Answers a request instead of the built-in handling of its path; nullopt sends nothing.
    using Responder = std::function<std::optional<boost::json::object>(
        const boost::json::object& request, const DoubleConnectionPtr& connection)>;

    // Installs itself as the server's text and open handler; the server may already run.
    explicit JsonWorkstation(WorkstationDouble& server);
    ~JsonWorkstation();
    JsonWorkstation(const JsonWorkstation&) = delete;
    JsonWorkstation& operator=(const JsonWorkstation&) = delete;

    // Stops running jobs and joins their threads; the server keeps running.
    void stop();

    // --- job scripts ---
    static void registerDefaultJobScript(std::string type, JobScript script);
    void setJobScript(std::string type, JobScript script);
    // Types without a script: accepted and finished at once unless this is set.
    void setRefuseUnknownJobTypes(bool refuse);
    void setJobStartMode(JobStartMode mode, std::chrono::milliseconds startReplyDelay = {});
    // Opens every job's waitForRelease gate (also for jobs that start later, until resetJobGate).
    void releaseJobs();
    void resetJobGate();
    // Job information objects of every job started so far, in start order.
    boost::json::array jobList() const;
    // Adds a job information object to the job list (a job the double did not run itself).
    void addJobInfo(boost::json::object jobInfo);
    bool waitForJobStatus(std::string_view jobId, std::string_view status,
                          std::chrono::milliseconds timeout) const;
    bool waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const;

    // --- state behind the queries ---
    void setSettings(boost::json::object settings);
    boost::json::object settings() const;
    // "/settings/set" answers these names with FAILED and this error.
    void refuseSetting(std::string name, boost::json::object error);
    void setWorkstationInfo(boost::json::object info);
    // The "protocol_version" the identity reports; 0 when it holds none.
    std::uint64_t protocolVersion() const;
    void setWorkstationStatus(boost::json::object status);
    static boost::json::object defaultWorkstationInfo();

    // --- stored files ---
    // Adds a resource; "resource_id" is made when empty. Returns its identifier.
    std::string addResource(boost::json::object info, std::string content);
    std::optional<std::string> resourceContent(const std::string& resourceId) const;
    std::optional<boost::json::object> resourceInfo(const std::string& resourceId) const;
    std::size_t resourceCount() const;
    // "/<TYPE>/download": send the binary frame before the reply.
    void setDownloadFrameFirst(bool first);
    // "/<TYPE>/download": reply but never send the frame.
    void setDownloadFrameSuppressed(bool suppressed);

    // --- faults ---
    void setResponder(std::string path, Responder responder);
    void clearResponder(const std::string& path);
    // Replies to this path come only after `delay` (the server thread is not blocked).
    void setReplyDelay(std::string path, std::chrono::milliseconds delay);
    // Raw text to every open connection (bad JSON, a missing or unknown type, ...).
    void sendTextToAll(const std::string& text);
    void sendBinaryToAll(const std::string& bytes);
    void dropAll();

    // --- records ---
    std::vector<std::string> requestTexts() const;
    std::vector<boost::json::object> requests() const;
    // Requests whose "do" is `path`, in order.
    std::vector<boost::json::object> requests(std::string_view path) const;
    std::size_t requestCount(std::string_view path) const;
    bool waitForRequests(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const;
    void clearRequests();

    WorkstationDouble& server() { return server_; }

    struct State;

private:
    friend class JobRun;
    void onText(const DoubleConnectionPtr& connection, std::string text);
    // Built-in answers; `after` runs once the reply has been queued (a frame or a close that follows it).
    std::optional<boost::json::object> handle(const DoubleConnectionPtr& connection,
                                              const boost::json::object& request, const std::string& path,
                                              std::function<void()>& after);
    std::optional<boost::json::object> handleResource(const DoubleConnectionPtr& connection,
                                                      const boost::json::object& request,
                                                      const std::string& type, const std::string& operation,
                                                      std::function<void()>& after);
    std::optional<boost::json::object> checkJob(const boost::json::object& job);
    boost::json::object connectionInfo(const DoubleConnectionPtr& connection) const;
    void startJob(const DoubleConnectionPtr& connection, const boost::json::object& request);
    void runJob(std::shared_ptr<JobRun> run, JobStartMode mode, std::chrono::milliseconds delay,
                boost::json::object startReply);
    void finishJob(JobRun& run);
    void reply(const DoubleConnectionPtr& connection, const boost::json::object& request,
               boost::json::object body);

    WorkstationDouble& server_;
    std::unique_ptr<State> state_;
};
