/*
 * Plays a workstation that speaks a JSON request/reply protocol over the WebSocket double. Text
 * frames arrive in onText on the server's loop thread and are recorded first. They are then
 * answered by a test-set responder, by the job start and check logic, or by handle and
 * handleResource, and the answer is wrapped in a REPLY envelope that echoes request_id. All shared
 * data lives in State behind one mutex, and one condition variable wakes both test waits and
 * sleeping workers. Delayed replies and started jobs run on worker threads, which stop() wakes and
 * joins. A job's script drives it through JobRun; finishJob then records its outcome, turns any
 * stored result into a JOB_RESULT resource and sends JOB_DONE.
 */
#include "support/jsonworkstation.h"

#include "json_common/logging/errorcodeenum.h"
#include "support/httpidserver.h"

#include <boost/beast/core/detail/base64.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace json = boost::json;
namespace base64 = boost::beast::detail::base64;

namespace {

// Names accepted as the first path segment of a resource request. A path such as "/WAVE/list"
// reaches handleResource only when its segment is listed here.
constexpr std::string_view RESOURCE_TYPES[] = {"UNDEFINED",     "FIRMWARE_UPDATE", "WAVE",      "CALIB_MESH",
                                               "VARNEL_BINARY", "DEBUG_INFO",      "JOB_RESULT"};

// Function-local statics let scripts be registered before any JsonWorkstation exists. Each
// constructor copies the map, so a later registration only reaches instances built after it.
std::mutex& defaultScriptsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, JobScript>& defaultScripts() {
    static std::map<std::string, JobScript> scripts;
    return scripts;
}

// Sizes the buffer with encoded_size, then trims it to the length encode reports.
std::string encodeBase64(std::string_view bytes) {
    std::string text(base64::encoded_size(bytes.size()), '\0');
    text.resize(base64::encode(text.data(), bytes.data(), bytes.size()));
    return text;
}

// Every 4 characters decode to at most 3 bytes, so text.size()/4*3+3 bounds the output. For 8
// characters the buffer holds 9 bytes and is cut to the decoded length: 6, or fewer with padding.
std::string decodeBase64(std::string_view text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    bytes.resize(base64::decode(bytes.data(), text.data(), text.size()).first);
    return bytes;
}

// A missing key or a non-string value gives an empty string, so callers cannot tell an absent key
// from "".
std::string textOf(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

// Only integer values count: a missing key, a negative number or a double all give 0, so
// {"offset": -5} reads as 0.
std::uint64_t numberOf(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    if (value == nullptr) {
        return 0;
    }
    if (value->is_uint64()) {
        return value->get_uint64();
    }
    if (value->is_int64()) {
        return value->get_int64() < 0 ? 0 : static_cast<std::uint64_t>(value->get_int64());
    }
    return 0;
}

// "status" is written first and the body's members after it, so a body member named "status" would
// replace it.
json::object success(json::object body = {}) {
    json::object reply;
    reply["status"] = "SUCCESS";
    for (auto& member : body) {
        reply[member.key()] = std::move(member.value());
    }
    return reply;
}

json::object failure(json::object error) {
    json::object reply;
    reply["status"] = "FAILED";
    reply["error"] = std::move(error);
    return reply;
}

// The error object a job carries until it finishes with a different one.
json::object noError() {
    return makeDoubleError("NONE", "no error occoured");
}

// Any status other than PENDING or RUNNING counts as finished, including an empty or missing one.
bool isFinished(std::string_view status) {
    return status != "PENDING" && status != "RUNNING";
}

// {"type": "REPLY", "request_id": the request's, then the body's members}.
json::object envelope(const json::object& request, json::object body) {
    json::object message{{"type", "REPLY"}};
    // A request without request_id gets a reply without one; when present, the id is copied as
    // whatever JSON value it was.
    if (const json::value* id = request.if_contains("request_id")) {
        message["request_id"] = *id;
    }
    for (auto& member : body) {
        message[member.key()] = std::move(member.value());
    }
    return message;
}

} // namespace

// Looks the code name up in ERROR_CODE_NAMES to get its number. A name not found there gets
// UNKNOWN_ERR's number, while "code" still carries the given name.
json::object makeDoubleError(std::string_view code, std::string_view message, json::array parameters) {
    std::int64_t number = static_cast<std::int64_t>(ErrorCodeEnum::UNKNOWN_ERR);
    for (const auto& [value, name] : ERROR_CODE_NAMES) {
        if (name == code) {
            number = static_cast<std::int64_t>(value);
            break;
        }
    }
    json::object error;
    error["number"] = number;
    error["code"] = code;
    error["message"] = message;
    error["message_parameters"] = std::move(parameters);
    return error;
}

struct StoredResource {
    json::object info;
    std::string content;
};

// A result stored by a job script and waiting for finishJob to publish it as a JOB_RESULT
// resource.
struct PendingResult {
    std::string subType;
    json::object header;
    std::string payload;
};

// Every field is guarded by mutex. changed is signalled on each change that tests or workers wait
// for, and also by stop().
struct JsonWorkstation::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;

    // texts holds the raw frames and parsed the matching objects in the same order; a frame that
    // is not a JSON object is stored as an empty object.
    std::vector<std::string> texts;
    std::vector<json::object> parsed;

    std::map<std::string, JobScript> scripts;
    bool refuseUnknown = false;
    JobStartMode startMode = JobStartMode::Normal;
    std::chrono::milliseconds startDelay{0};
    // Closed until releaseJobs opens it, and closed again by resetJobGate; JobRun::waitForRelease
    // waits on it.
    bool gateOpen = false;
    // Job records in the order they were started or added; findJob matches them on "job_id".
    json::array jobs;
    std::map<std::string, std::shared_ptr<JobRun>> runs;
    // Ids marked by /stop. Scripts poll or wait on them, and runJob turns any job listed here into
    // a user stop when it finishes.
    std::set<std::string> stoppedJobs;
    // Holds at most one pending result per job id; a later storeResult replaces the earlier one.
    std::map<std::string, PendingResult> results;
    // Threads for delayed replies and running jobs; stop() takes and joins them.
    std::vector<std::thread> workers;
    // Set by stop() and never cleared, so no new delayed reply or job worker starts afterwards.
    bool stopping = false;
    std::uint64_t nextId = 1;

    json::object settings;
    std::map<std::string, json::object> refusedSettings;
    json::object info = JsonWorkstation::defaultWorkstationInfo();
    json::object status{{"busy", false}, {"uptime", 42}, {"last_dc_calibration", "2026-01-01T00:00:00Z"}};

    // A vector of pairs keeps insertion order, which /list reports. Lookups are linear and find
    // the first entry with an id.
    std::vector<std::pair<std::string, StoredResource>> resources;
    bool downloadFrameFirst = false;
    bool downloadSuppressed = false;

    // Per-path overrides, consulted in onText before any built-in handling.
    std::map<std::string, Responder> responders;
    std::map<std::string, std::chrono::milliseconds> delays;

    json::object* findJob(const std::string& jobId) {
        for (json::value& job : jobs) {
            if (textOf(job.get_object(), "job_id") == jobId) {
                return &job.get_object();
            }
        }
        return nullptr;
    }

    StoredResource* findResource(const std::string& id) {
        for (auto& [key, resource] : resources) {
            if (key == id) {
                return &resource;
            }
        }
        return nullptr;
    }

    std::string makeId(std::string_view prefix) {
        // Adds 100000 to the counter, so the first id from a fresh State is the prefix plus
        // "100001". Jobs and resources share the counter, so they never get the same number.
        return std::string(prefix) + std::to_string(100000 + nextId++);
    }

    // Sleeps up to `delay`, shortened by stop(). True when the full delay passed.
    bool sleep(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds delay) {
        // wait_for with a predicate returns true when stopping is set, so the negation is true
        // only when the whole delay passed. A zero delay returns true at once unless stop()
        // already ran.
        return !changed.wait_for(lock, delay, [this] { return stopping; });
    }
};

// ---------------------------------------------------------------------------------------------------------
// JobRun

JobRun::JobRun(JsonWorkstation& station, DoubleConnectionPtr connection, json::object request,
               std::string jobId)
    : station_(station), connection_(std::move(connection)), request_(std::move(request)),
      jobId_(std::move(jobId)) {
    // A missing or non-object "job" leaves job_ empty, so parameters() then returns an empty
    // object.
    if (const json::value* job = request_.if_contains("job"); job != nullptr && job->is_object()) {
        job_ = job->get_object();
    }
    requestId_ = textOf(request_, "request_id");
    // A job that never calls fail or finishWith carries this NONE error into finishJob.
    finalError_ = noError();
}

const json::object& JobRun::parameters() const {
    // The static empty object keeps the returned reference valid when the job has no parameters.
    static const json::object empty;
    const json::value* value = job_.if_contains("parameters");
    return value != nullptr && value->is_object() ? value->get_object() : empty;
}

void JobRun::sendEvent(json::object event) {
    json::object message;
    message["type"] = "EVENT";
    message["event"] = std::move(event);
    connection_->sendText(json::serialize(message));
}

void JobRun::setStatus(std::string_view status) {
    json::object info;
    {
        std::lock_guard lock(station_.state_->mutex);
        if (json::object* job = station_.state_->findJob(jobId_)) {
            (*job)["status"] = status;
            info = *job;
        }
        station_.state_->changed.notify_all();
    }
    sendEvent(json::object{{"type", "JOB_STATUS_UPDATE"}, {"new_status", status}, {"job_info", info}});
}

void JobRun::sendLog(std::string_view severity, std::string_view message) {
    // Sends a MESSAGE_FROM_JOB event tagged with this job's id and a fixed timestamp.
    sendEvent(json::object{{"type", "MESSAGE_FROM_JOB"},
                           {"message", json::object{{"severity", severity},
                                                    {"job_id", jobId_},
                                                    {"message", message},
                                                    {"date_time", "2026-01-01T00:00:01Z"}}}});
}

void JobRun::sendLiveDataHeader(const json::object& header, std::string_view eventType) {
    // The job record is copied under the lock, and the event is sent after the lock is released.
    json::object info;
    {
        std::lock_guard lock(station_.state_->mutex);
        if (json::object* job = station_.state_->findJob(jobId_)) {
            info = *job;
        }
    }
    sendEvent(json::object{{"type", eventType}, {"header", header}, {"job_info", info}});
}

void JobRun::sendLiveDataRows(const std::vector<std::vector<double>>& rows) {
    // Each inner vector becomes one JSON array, so rows {{1,2},{3,4}} go out as
    // "data":[[1,2],[3,4]].
    json::array data;
    for (const auto& row : rows) {
        json::array values;
        for (double value : row) {
            values.push_back(value);
        }
        data.push_back(std::move(values));
    }
    sendEvent(json::object{{"type", "LIVE_DATA_ROWS"}, {"data", std::move(data)}});
}

void JobRun::sendLiveDataFinished() {
    json::object info;
    {
        std::lock_guard lock(station_.state_->mutex);
        if (json::object* job = station_.state_->findJob(jobId_)) {
            info = *job;
        }
    }
    sendEvent(json::object{{"type", "LIVE_DATA_FINISHED"}, {"job_info", info}});
}

void JobRun::storeDcResult(const json::object& dataHeader, const std::vector<std::vector<double>>& columns) {
    // Writes the payload column after column. Two columns of 3 values give 48 bytes, the first
    // column's values followed by the second's, and number_of_rows is 3, taken from the first
    // column.
    std::string payload;
    std::size_t rows = columns.empty() ? 0 : columns.front().size();
    for (const auto& column : columns) {
        for (double value : column) {
            // The workstation writes little-endian doubles; so does every supported host.
            char bytes[sizeof(double)];
            std::memcpy(bytes, &value, sizeof bytes);
            payload.append(bytes, sizeof bytes);
        }
    }
    storeResult("DATASET_DC", json::object{{"job_data_header", dataHeader}, {"number_of_rows", rows}},
                std::move(payload));
}

void JobRun::storeResult(std::string_view subType, json::object header, std::string payload) {
    // Only stores the result; finishJob publishes it.
    std::lock_guard lock(station_.state_->mutex);
    station_.state_->results[jobId_] =
        PendingResult{std::string(subType), std::move(header), std::move(payload)};
}

void JobRun::fail(json::object error, std::string_view statusDetail) {
    // Only records the outcome; runJob applies it through finishJob after the script returns.
    finishWith("FAILED", statusDetail, std::move(error));
}

void JobRun::finishWith(std::string_view status, std::string_view statusDetail, json::object error) {
    // Nothing is sent here. finishJob writes these values into the job record, and a /stop for
    // this job replaces them.
    finalStatus_ = status;
    finalDetail_ = statusDetail;
    finalError_ = std::move(error);
}

bool JobRun::waitForRelease(std::chrono::milliseconds timeout) {
    // Waits until releaseJobs opens the gate, stop() runs, /stop marks this job, or the timeout
    // passes. Returns true only when the gate is open and the job is not stopped, so a stopped job
    // gets false even with the gate open.
    std::unique_lock lock(station_.state_->mutex);
    JsonWorkstation::State& state = *station_.state_;
    state.changed.wait_for(lock, timeout, [&] {
        return state.gateOpen || state.stopping || state.stoppedJobs.contains(jobId_);
    });
    return state.gateOpen && !state.stoppedJobs.contains(jobId_);
}

bool JobRun::stopped() const {
    std::lock_guard lock(station_.state_->mutex);
    return station_.state_->stoppedJobs.contains(jobId_);
}

void JobRun::dropConnection() {
    connection_->drop();
}

// ---------------------------------------------------------------------------------------------------------
// JsonWorkstation

JsonWorkstation::JsonWorkstation(WorkstationDouble& server)
    : server_(server), state_(std::make_unique<State>()) {
    {
        // Takes a snapshot of the default scripts under their own mutex.
        std::lock_guard lock(defaultScriptsMutex());
        state_->scripts = defaultScripts();
    }
    // Both handlers capture this; the destructor clears them after stop().
    server_.setTextHandler([this](const DoubleConnectionPtr& connection, std::string text) {
        onText(connection, std::move(text));
    });
    // The identity request on the WebSocket port describes the workstation its "/id" request does.
    server_.setHttpHandler([this](const RecordedHttpRequest& request) {
        json::object info;
        {
            std::lock_guard lock(state_->mutex);
            info = state_->info;
        }
        return HttpAnswer::identity(
            request, json::serialize(json::object{{"status", "SUCCESS"}, {"workstation", info}}));
    });
}

JsonWorkstation::~JsonWorkstation() {
    stop();
    server_.setTextHandler(nullptr);
    server_.setHttpHandler(nullptr);
}

void JsonWorkstation::stop() {
    // Workers are taken out under the lock but joined after it is released. Each worker takes the
    // same mutex to sleep or to update jobs, so joining while holding it would deadlock.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        workers.swap(state_->workers);
        // Wakes sleeping workers and waitForRelease so they return promptly.
        state_->changed.notify_all();
    }
    for (std::thread& worker : workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void JsonWorkstation::registerDefaultJobScript(std::string type, JobScript script) {
    std::lock_guard lock(defaultScriptsMutex());
    defaultScripts()[std::move(type)] = std::move(script);
}

void JsonWorkstation::setJobScript(std::string type, JobScript script) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[std::move(type)] = std::move(script);
}

void JsonWorkstation::setRefuseUnknownJobTypes(bool refuse) {
    std::lock_guard lock(state_->mutex);
    state_->refuseUnknown = refuse;
}

void JsonWorkstation::setJobStartMode(JobStartMode mode, std::chrono::milliseconds startReplyDelay) {
    // Only jobs started afterwards use these; the delay is read only by ReplyLate.
    std::lock_guard lock(state_->mutex);
    state_->startMode = mode;
    state_->startDelay = startReplyDelay;
}

void JsonWorkstation::releaseJobs() {
    std::lock_guard lock(state_->mutex);
    state_->gateOpen = true;
    state_->changed.notify_all();
}

void JsonWorkstation::resetJobGate() {
    std::lock_guard lock(state_->mutex);
    state_->gateOpen = false;
}

json::array JsonWorkstation::jobList() const {
    std::lock_guard lock(state_->mutex);
    return state_->jobs;
}

void JsonWorkstation::addJobInfo(json::object jobInfo) {
    // Jobs added this way get no worker; they are only listed and reported.
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(jobInfo));
}

bool JsonWorkstation::waitForJobStatus(std::string_view jobId, std::string_view status,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // The status string must match exactly; returns false when the timeout passes first.
    return state_->changed.wait_for(lock, timeout, [&] {
        const json::object* job = state_->findJob(std::string(jobId));
        return job != nullptr && textOf(*job, "status") == status;
    });
}

bool JsonWorkstation::waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->jobs.size() >= count; });
}

void JsonWorkstation::setSettings(json::object settings) {
    std::lock_guard lock(state_->mutex);
    state_->settings = std::move(settings);
}

json::object JsonWorkstation::settings() const {
    std::lock_guard lock(state_->mutex);
    return state_->settings;
}

void JsonWorkstation::refuseSetting(std::string name, json::object error) {
    std::lock_guard lock(state_->mutex);
    state_->refusedSettings[std::move(name)] = std::move(error);
}

void JsonWorkstation::setWorkstationInfo(json::object info) {
    std::lock_guard lock(state_->mutex);
    state_->info = std::move(info);
}

std::uint64_t JsonWorkstation::protocolVersion() const {
    std::lock_guard lock(state_->mutex);
    // A negative or non-integer protocol_version gives 0.
    const json::value* version = state_->info.if_contains("protocol_version");
    if (version != nullptr && version->is_uint64())
        return version->get_uint64();
    if (version != nullptr && version->is_int64() && version->get_int64() >= 0)
        return static_cast<std::uint64_t>(version->get_int64());
    return 0;
}

void JsonWorkstation::setWorkstationStatus(json::object status) {
    std::lock_guard lock(state_->mutex);
    state_->status = std::move(status);
}

json::object JsonWorkstation::defaultWorkstationInfo() {
    // The same workstation the HTTP identity server describes.
    return json::parse(HttpIdServer::successBody()).at("workstation").as_object();
}

std::string JsonWorkstation::addResource(json::object info, std::string content) {
    std::lock_guard lock(state_->mutex);
    // A given resource_id is kept; otherwise one is generated and written into info. An id that is
    // already stored is added as a second entry, and lookups keep finding the first.
    std::string id = textOf(info, "resource_id");
    if (id.empty()) {
        id = state_->makeId("res-");
        info["resource_id"] = id;
    }
    // size is filled from the content length only when info lacks it.
    if (!info.contains("size")) {
        info["size"] = content.size();
    }
    state_->resources.emplace_back(id, StoredResource{std::move(info), std::move(content)});
    return id;
}

std::optional<std::string> JsonWorkstation::resourceContent(const std::string& resourceId) const {
    std::lock_guard lock(state_->mutex);
    if (const StoredResource* resource = state_->findResource(resourceId)) {
        return resource->content;
    }
    return std::nullopt;
}

std::optional<json::object> JsonWorkstation::resourceInfo(const std::string& resourceId) const {
    std::lock_guard lock(state_->mutex);
    if (const StoredResource* resource = state_->findResource(resourceId)) {
        return resource->info;
    }
    return std::nullopt;
}

std::size_t JsonWorkstation::resourceCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->resources.size();
}

void JsonWorkstation::setDownloadFrameFirst(bool first) {
    std::lock_guard lock(state_->mutex);
    state_->downloadFrameFirst = first;
}

void JsonWorkstation::setDownloadFrameSuppressed(bool suppressed) {
    std::lock_guard lock(state_->mutex);
    state_->downloadSuppressed = suppressed;
}

void JsonWorkstation::setResponder(std::string path, Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->responders[std::move(path)] = std::move(responder);
}

void JsonWorkstation::clearResponder(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->responders.erase(path);
}

void JsonWorkstation::setReplyDelay(std::string path, std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->delays[std::move(path)] = delay;
}

void JsonWorkstation::sendTextToAll(const std::string& text) {
    // Sends to each connection that is open at the time of the call.
    for (const DoubleConnectionPtr& connection : server_.openConnections()) {
        connection->sendText(text);
    }
}

void JsonWorkstation::sendBinaryToAll(const std::string& bytes) {
    for (const DoubleConnectionPtr& connection : server_.openConnections()) {
        connection->sendBinary(bytes);
    }
}

void JsonWorkstation::dropAll() {
    server_.dropAll();
}

std::vector<std::string> JsonWorkstation::requestTexts() const {
    std::lock_guard lock(state_->mutex);
    return state_->texts;
}

std::vector<json::object> JsonWorkstation::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->parsed;
}

std::vector<json::object> JsonWorkstation::requests(std::string_view path) const {
    std::lock_guard lock(state_->mutex);
    std::vector<json::object> matching;
    // Compares "do" exactly. Frames that were not JSON objects are recorded as empty objects and
    // match only an empty path.
    for (const json::object& request : state_->parsed) {
        if (textOf(request, "do") == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

std::size_t JsonWorkstation::requestCount(std::string_view path) const {
    return requests(path).size();
}

bool JsonWorkstation::waitForRequests(std::string_view path, std::size_t count,
                                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Recounts on every wake-up, over all requests recorded since the last clearRequests.
    return state_->changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(state_->parsed.begin(), state_->parsed.end(),
                                 [&](const json::object& r) { return textOf(r, "do") == path; })) >= count;
    });
}

void JsonWorkstation::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->texts.clear();
    state_->parsed.clear();
}

void JsonWorkstation::reply(const DoubleConnectionPtr& connection, const json::object& request,
                            json::object body) {
    connection->sendText(json::serialize(envelope(request, std::move(body))));
}

// ---------------------------------------------------------------------------------------------------------
// Request handling, on the server's loop thread

void JsonWorkstation::onText(const DoubleConnectionPtr& connection, std::string text) {
    boost::system::error_code ec;
    // Parse failures are reported through ec instead of an exception.
    json::value value = json::parse(text, ec);
    json::object request = !ec && value.is_object() ? value.get_object() : json::object();
    const std::string path = textOf(request, "do");

    Responder responder;
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(state_->mutex);
        // Every frame is recorded and waiters are woken before any answer is built, so waits see
        // it even when no reply follows.
        state_->texts.push_back(text);
        state_->parsed.push_back(request);
        state_->changed.notify_all();
        if (const auto it = state_->responders.find(path); it != state_->responders.end()) {
            responder = it->second;
        }
        if (const auto it = state_->delays.find(path); it != state_->delays.end()) {
            delay = it->second;
        }
    }
    // A frame that is not a JSON object gets no reply.
    if (ec || !value.is_object()) {
        return;
    }

    std::optional<json::object> answer;
    std::function<void()> after;
    // A responder takes precedence over the built-in handling, even for /job/start. Returning
    // nullopt sends nothing. An answer that already has "type" is sent as is; otherwise it is
    // wrapped as a REPLY.
    if (responder) {
        answer = responder(request, connection);
        if (!answer) {
            return;
        }
        if (!answer->contains("type")) {
            answer = envelope(request, std::move(*answer));
        }
    } else if (path == "/job/start") {
        // startJob sends its own replies, so a delay set for this path does not apply.
        startJob(connection, request);
        return;
    } else if (path == "/job/check_parameters") {
        const json::value* job = request.if_contains("job");
        // Only validates; no job is created.
        auto refusal = checkJob(job != nullptr && job->is_object() ? job->get_object() : json::object());
        answer = envelope(request, refusal ? failure(std::move(*refusal)) : success());
    } else {
        // Handlers may set after to work that must follow the reply, such as closing a connection
        // or sending a download frame.
        answer = handle(connection, request, path, after);
        if (!answer) {
            return;
        }
        answer = envelope(request, std::move(*answer));
    }

    std::string out = json::serialize(*answer);
    // Without a delay, the reply and then after run in that order on the loop thread.
    if (delay.count() <= 0) {
        connection->sendText(std::move(out));
        if (after) {
            after();
        }
        return;
    }
    // With a delay, a worker sleeps and then sends. If stop() cuts the sleep short, both the reply
    // and after are dropped. stopping is checked under the lock, so no worker is added once stop()
    // has taken the list.
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) {
        return;
    }
    state_->workers.emplace_back([this, connection, out = std::move(out), delay, after] {
        std::unique_lock lock(state_->mutex);
        if (state_->sleep(lock, delay)) {
            lock.unlock();
            connection->sendText(out);
            if (after) {
                after();
            }
        }
    });
}

std::optional<json::object> JsonWorkstation::handle(const DoubleConnectionPtr& connection,
                                                    const json::object& request, const std::string& path,
                                                    std::function<void()>& after) {
    // The mutex is held for the whole request, including handleResource, which therefore takes no
    // lock itself.
    std::lock_guard lock(state_->mutex);
    State& state = *state_;
    if (path == "/settings/get") {
        return success({{"settings", state.settings}});
    }
    if (path == "/settings/set") {
        // Each named setting gets its own result: refused names get FAILED with their stored error
        // and are not applied, and the rest are stored. For {"a":1,"b":2} with "b" refused, only
        // "a" is stored. A missing or non-object "settings" gives an empty result.
        json::object results;
        if (const json::value* settings = request.if_contains("settings");
            settings != nullptr && settings->is_object()) {
            for (const auto& member : settings->get_object()) {
                const std::string name(member.key());
                if (const auto refused = state.refusedSettings.find(name);
                    refused != state.refusedSettings.end()) {
                    results[name] = json::object{{"status", "FAILED"}, {"error", refused->second}};
                } else {
                    state.settings[name] = member.value();
                    results[name] = json::object{{"status", "SUCCESS"}};
                }
            }
        }
        return success({{"settings", std::move(results)}});
    }
    if (path == "/id") {
        return success({{"workstation", state.info}});
    }
    if (path == "/status") {
        return success({{"workstation_status", state.status}});
    }
    if (path == "/connection/id") {
        return success({{"connection", connectionInfo(connection)}});
    }
    if (path == "/connection/list") {
        json::array list;
        for (const DoubleConnectionPtr& open : server_.openConnections()) {
            list.push_back(connectionInfo(open));
        }
        return success({{"connections", std::move(list)}});
    }
    if (path == "/connection/drop") {
        const std::string id = textOf(request, "connection_id");
        for (const DoubleConnectionPtr& open : server_.openConnections()) {
            if (std::to_string(open->id()) == id) {
                // The close is deferred into after so the success reply goes out before the
                // connection closes, even when a connection drops itself.
                after = [open] {
                    open->close();
                };
                return success();
            }
        }
        return failure(makeDoubleError("ID_NOT_FOUND", "could not find {0} with {1} '{2}'",
                                       json::array{"connection", "connection_id", id}));
    }
    if (path == "/job/list") {
        const json::value* exclude = request.if_contains("exclude_finished");
        // Finished jobs are left out only when exclude_finished is JSON true.
        const bool excludeFinished = exclude != nullptr && exclude->is_bool() && exclude->get_bool();
        json::array list;
        for (const json::value& job : state.jobs) {
            if (!excludeFinished || !isFinished(textOf(job.get_object(), "status"))) {
                list.push_back(job);
            }
        }
        return success({{"jobs", std::move(list)}});
    }
    if (path == "/job/info") {
        const std::string id = textOf(request, "job_id");
        if (const json::object* job = state.findJob(id)) {
            return success({{"job_info", *job}});
        }
        return failure(makeDoubleError("ID_NOT_FOUND", "could not find {0} with {1} '{2}'",
                                       json::array{"job", "job_id", id}));
    }
    if (path == "/stop") {
        // Marks running jobs, and pending ones too when "queue" is "flush". Statuses are not
        // changed here; runJob applies STOPPED_BY_USER once the script returns, and the notify
        // wakes waitForRelease.
        for (json::value& job : state.jobs) {
            json::object& info = job.get_object();
            const std::string status = textOf(info, "status");
            const bool flush = textOf(request, "queue") == "flush";
            if (status == "RUNNING" || (flush && status == "PENDING")) {
                state.stoppedJobs.insert(textOf(info, "job_id"));
            }
        }
        state.changed.notify_all();
        return success();
    }
    if (path.size() > 1) {
        // For "/WAVE/list" the second slash is at 5, so the type is "WAVE" and the operation is
        // "/list". A path without a second slash, or with an unlisted type, falls through to the
        // error.
        const std::size_t slash = path.find('/', 1);
        if (slash != std::string::npos) {
            const std::string_view type(path.data() + 1, slash - 1);
            if (std::find(std::begin(RESOURCE_TYPES), std::end(RESOURCE_TYPES), type) !=
                std::end(RESOURCE_TYPES)) {
                return handleResource(connection, request, std::string(type), path.substr(slash), after);
            }
        }
    }
    return failure(makeDoubleError("ENDPOINT_NOT_FOUND", "endpoint not found: {0}", json::array{path}));
}

std::optional<json::object> JsonWorkstation::handleResource(const DoubleConnectionPtr& connection,
                                                            const json::object& request,
                                                            const std::string& type,
                                                            const std::string& operation,
                                                            std::function<void()>& after) {
    // Runs under handle's lock.
    State& state = *state_;
    const std::string id = textOf(request, "resource_id");
    const auto notFound = [&] {
        return failure(makeDoubleError("ID_NOT_FOUND", "could not find {0} with {1} '{2}'",
                                       json::array{"resource", "resource_id", id}));
    };
    if (operation == "/create") {
        // Creates an empty resource of the path's type, with size 0, a null header and the
        // request's name.
        const std::string newId = state.makeId("res-");
        json::object info{{"resource_id", newId},
                          {"type", type},
                          {"sub_type", "DEFAULT"},
                          {"created_by", "CLIENT"},
                          {"job_id", ""},
                          {"name", textOf(request, "name")},
                          {"created", "2026-01-01T00:00:00Z"},
                          {"updated", "2026-01-01T00:00:00Z"},
                          {"size", 0},
                          {"header", nullptr}};
        state.resources.emplace_back(newId, StoredResource{info, {}});
        return success({{"resource", info}});
    }
    if (operation == "/list") {
        json::array list;
        for (const auto& [key, resource] : state.resources) {
            if (textOf(resource.info, "type") == type) {
                list.push_back(resource.info);
            }
        }
        return success({{"resources", std::move(list)}});
    }
    // The remaining operations find the resource by id alone, whatever type the path named; an
    // unknown id fails with ID_NOT_FOUND.
    StoredResource* resource = state.findResource(id);
    if (resource == nullptr) {
        return notFound();
    }
    if (operation == "/append") {
        // The base64 data is decoded and appended, and size follows the new content length.
        resource->content += decodeBase64(textOf(request, "data"));
        resource->info["size"] = resource->content.size();
        return success();
    }
    if (operation == "/get") {
        // With 10 bytes of content, offset 4 and limit 3 send bytes 4 to 6, and an offset of 10 or
        // more sends empty data. A limit past the end is clipped by substr, a missing limit reads
        // as 0 and gives empty data, and resource_total_size is always the full length.
        const std::uint64_t offset = numberOf(request, "offset");
        const std::uint64_t limit = numberOf(request, "limit");
        std::string_view content = resource->content;
        const std::string_view slice = offset >= content.size()
                                           ? std::string_view()
                                           : content.substr(offset, static_cast<std::size_t>(limit));
        return success({{"data", encodeBase64(slice)}, {"resource_total_size", content.size()}});
    }
    if (operation == "/info") {
        return success({{"resource", resource->info}});
    }
    if (operation == "/delete") {
        // findResource already found the id, so find_if finds it too; only the first entry with
        // that id is erased.
        state.resources.erase(std::find_if(state.resources.begin(), state.resources.end(),
                                           [&](const auto& entry) { return entry.first == id; }));
        return success();
    }
    // There are three ways to answer. When suppressed, only the reply is sent. With frame-first,
    // the binary frame is sent now, still under the lock, ahead of the reply. Otherwise the
    // content is copied into after, so the frame follows the reply.
    if (operation == "/download") {
        if (state.downloadSuppressed) {
            return success();
        }
        if (state.downloadFrameFirst) {
            connection->sendBinary(resource->content);
            return success();
        }
        after = [connection, content = resource->content]() mutable {
            connection->sendBinary(std::move(content));
        };
        return success();
    }
    return failure(makeDoubleError("ENDPOINT_NOT_FOUND", "endpoint not found: {0}", json::array{operation}));
}

// ---------------------------------------------------------------------------------------------------------
// Jobs

std::optional<json::object> JsonWorkstation::checkJob(const json::object& job) {
    // The script is copied under the lock, and check then runs unlocked. An unknown type is
    // accepted unless refuseUnknown is set, and a known type without check is accepted.
    const std::string type = textOf(job, "type");
    JobScript script;
    bool known = false;
    bool refuseUnknown = false;
    {
        std::lock_guard lock(state_->mutex);
        if (const auto it = state_->scripts.find(type); it != state_->scripts.end()) {
            script = it->second;
            known = true;
        }
        refuseUnknown = state_->refuseUnknown;
    }
    if (!known) {
        if (refuseUnknown) {
            return makeDoubleError("TYPE_NAME_UNKNOWN", "{0} of type name {1} unknown",
                                   json::array{"job", type});
        }
        return std::nullopt;
    }
    return script.check ? script.check(job) : std::nullopt;
}

json::object JsonWorkstation::connectionInfo(const DoubleConnectionPtr& connection) const {
    // Remote address and port are fixed values. The target and User-Agent come from the upgrade
    // request, and a missing User-Agent gives "".
    const RecordedUpgrade& upgrade = connection->upgradeRequest();
    return json::object{{"connection_id", std::to_string(connection->id())},
                        {"connected_since", "2026-01-01T00:00:00Z"},
                        {"remote_addr", "127.0.0.1"},
                        {"remote_port", 0},
                        {"target", upgrade.target},
                        {"user_agent", upgrade.header("User-Agent").value_or("")},
                        {"using_tls", server_.tls()}};
}

void JsonWorkstation::startJob(const DoubleConnectionPtr& connection, const json::object& request) {
    const json::value* jobValue = request.if_contains("job");
    const json::object job =
        jobValue != nullptr && jobValue->is_object() ? jobValue->get_object() : json::object();
    // A refused job gets a FAILED reply and no record.
    if (auto refusal = checkJob(job)) {
        json::object body = failure(std::move(*refusal));
        reply(connection, request, std::move(body));
        return;
    }
    std::lock_guard lock(state_->mutex);
    // After stop(), even a valid start request gets no reply and no job.
    if (state_->stopping) {
        return;
    }
    // The first job of a fresh workstation gets "job-0000-100001".
    const std::string jobId = state_->makeId("job-0000-");
    json::object options;
    // Only boolean flags are copied into options; any other value is left out.
    for (const char* flag : {"bypass_queue", "discard_result_data"}) {
        if (const json::value* value = request.if_contains(flag); value != nullptr && value->is_bool()) {
            options[flag] = value->get_bool();
        }
    }
    const json::value* meta = job.if_contains("job_meta");
    json::object info{
        {"job_id", jobId},
        {"type", textOf(job, "type")},
        {"status", "PENDING"},
        {"status_detail", "NOT_FINISHED"},
        {"created", "2026-01-01T00:00:00Z"},
        {"started", ""},
        {"ended", ""},
        {"job_meta", meta != nullptr && meta->is_object() ? *meta : json::value(json::object())},
        {"error", noError()},
        {"options", std::move(options)}};
    // The workstation reports a job with the parameters and stop conditions it was started with.
    for (const char* key : {"parameters", "stop_conditions"}) {
        if (const json::value* value = job.if_contains(key)) {
            info[key] = *value;
        }
    }
    // The job is recorded and waiters are woken before any reply, so waitForJobs can see it first.
    state_->jobs.push_back(info);
    state_->changed.notify_all();
    const JobStartMode mode = state_->startMode;
    // The job stays PENDING and no worker is started, so it never runs.
    if (mode == JobStartMode::NoReply) {
        return;
    }
    // Normal and NoJobInfo reply here; ReplyLate and DoneBeforeReply hand startReply to the
    // worker.
    json::object startReply = mode == JobStartMode::NoJobInfo ? success() : success({{"job_info", info}});
    if (mode == JobStartMode::Normal || mode == JobStartMode::NoJobInfo) {
        // Sent here, on the loop, so it goes out before any event of the job.
        reply(connection, request, std::move(startReply));
        // The worker never sends startReply in these modes, so clearing it avoids carrying a copy.
        startReply = json::object();
    }
    std::shared_ptr<JobRun> run(new JobRun(*this, connection, request, jobId));
    // The delay is captured now, so a later setJobStartMode does not affect this job; the worker
    // owns the run through its shared_ptr.
    state_->workers.emplace_back([this, run, mode, delay = state_->startDelay, startReply]() mutable {
        runJob(std::move(run), mode, delay, std::move(startReply));
    });
}

void JsonWorkstation::runJob(std::shared_ptr<JobRun> run, JobStartMode mode, std::chrono::milliseconds delay,
                             json::object startReply) {
    // The job stays PENDING through the delay. If stop() cuts the sleep short, neither the reply
    // is sent nor the job run.
    if (mode == JobStartMode::ReplyLate) {
        std::unique_lock lock(state_->mutex);
        if (!state_->sleep(lock, delay)) {
            return;
        }
        lock.unlock();
        reply(run->connection_, run->request_, std::move(startReply));
    }
    // The script is looked up again at run time, so a setJobScript between start and run changes
    // it. An unknown type runs no script and finishes at once.
    JobScript script;
    {
        std::lock_guard lock(state_->mutex);
        if (const auto it = state_->scripts.find(textOf(run->job_, "type")); it != state_->scripts.end()) {
            script = it->second;
        }
    }
    run->setStatus("RUNNING");
    if (script.run) {
        // A std::exception from the script fails the job with UNEXPECTED_EXCEPTION carrying
        // what(), and the job still finishes normally.
        try {
            script.run(*run);
        } catch (const std::exception& e) {
            run->fail(makeDoubleError("UNEXPECTED_EXCEPTION", "an unexpected exception occured: {0}",
                                      json::array{e.what()}));
        }
    }
    // A /stop replaces whatever outcome the script set.
    if (run->stopped()) {
        run->finishWith("FAILED", "STOPPED_BY_USER", makeDoubleError("STOPPED_MANUALLY", "manually stopped"));
    }
    finishJob(*run);
    if (mode == JobStartMode::DoneBeforeReply) {
        // In this mode the start reply is sent only after JOB_DONE.
        reply(run->connection_, run->request_, std::move(startReply));
    }
}

void JsonWorkstation::finishJob(JobRun& run) {
    json::object info;
    {
        std::lock_guard lock(state_->mutex);
        // Writes the final status, detail, error and a fixed end time into the job record, then
        // takes the finished record as job_info.
        if (json::object* job = state_->findJob(run.jobId_)) {
            (*job)["status"] = run.finalStatus_;
            (*job)["status_detail"] = run.finalDetail_;
            (*job)["error"] = run.finalError_;
            (*job)["ended"] = "2026-01-01T00:00:02Z";
            info = *job;
        }
        // A stored result becomes a JOB_RESULT resource whose header carries the finished
        // job_info. It is then removed from results, so each result is published once.
        if (const auto it = state_->results.find(run.jobId_); it != state_->results.end()) {
            json::object header = std::move(it->second.header);
            header["job_info"] = info;
            const std::string id = state_->makeId("res-");
            json::object resource{{"resource_id", id},
                                  {"type", "JOB_RESULT"},
                                  {"sub_type", it->second.subType},
                                  {"created_by", "JOB"},
                                  {"job_id", run.jobId_},
                                  {"name", "result " + run.jobId_},
                                  {"created", "2026-01-01T00:00:02Z"},
                                  {"updated", "2026-01-01T00:00:02Z"},
                                  {"size", it->second.payload.size()},
                                  {"header", std::move(header)}};
            state_->resources.emplace_back(
                id, StoredResource{std::move(resource), std::move(it->second.payload)});
            state_->results.erase(it);
        }
        state_->changed.notify_all();
    }
    // JOB_DONE is not a REPLY, but it carries the start request's request_id.
    json::object message{{"type", "JOB_DONE"}, {"request_id", run.requestId_}, {"job_info", std::move(info)}};
    if (run.result_) {
        message["result"] = *run.result_;
    }
    run.connection_->sendText(json::serialize(message));
    if (run.closeAfterDone_) {
        std::unique_lock lock(state_->mutex);
        // stop() shortens the wait, but the connection is closed either way.
        state_->sleep(lock, *run.closeAfterDone_); // cut short when the double stops
        lock.unlock();
        run.connection_->close();
    }
}
