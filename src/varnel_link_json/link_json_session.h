#pragma once
// The client end of the workstation's JSON protocol over one transport connection: requests matched to
// their replies by "request_id", events dispatched to handlers by type, pending jobs, queries, stored
// files ("resources") and job result data, with every time-out run on one watchdog thread.
//
// Depends on the transport interface (link_ll_session.h, only in the .cpp files), the shared records of
// json_common and the job interface (forward declared). Asio stays out of this header: the watchdog's event
// loop lives behind a private pointer.

#include "json_common/logging/errorobject.h"
#include "json_common/resources/resourceinfo.h"
#include "varnel_link_json/events/eventtypeenum.h"
#include "varnel_link_json/link_ll_ssl_impl.h"
#include "varnel_link_json/queuestopmodeenum.h"
#include "varnel_link_json/resource.h"
#include "varnel_link_json/varnellinkconnectionflags.h"
#include "varnel_link_json/websocketconnectioninfo.h"
#include "varnel_link_json/workstationstatus.h"

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class AbstractLinkLlSession;
class LinkLlSessionAbstractFactory;
class AbstractMeasurementJob;
class VarnelLinkEventHandler;
class SettingsSet;
class DataSet;
struct WorkstationInfo;
class JobInfo;
struct JobOptions;

// Handler of a reply, or of a JOB_DONE message.
using CompletionHandlerType = std::function<void(const boost::json::object&)>;

class LinkJsonSession {
public:
    using RawEventHandler = std::function<void(const boost::json::object&)>;
    using RawEventHandlerPtr = std::shared_ptr<RawEventHandler>;
    // Content of the next binary frame and no error, or empty content and the reason it never came.
    using DownloadHandler = std::function<void(std::string&&, std::optional<ErrorObject>)>;

    enum class CancellationReason : std::uint32_t { CONNECTION_CLOSED = 0, MANUAL_STOP = 1 };
    using PendingOperation = std::function<void(CancellationReason)>;

    struct PendingJob {
        CompletionHandlerType callback;
        AbstractMeasurementJob* job = nullptr; // not owned; the caller keeps it alive
    };

    // Texts of the JOB_DONE messages the session makes itself.
    static const boost::json::string JOB_STATUS_FAILED;
    static const boost::json::string JOB_STATUS_DETAIL_CONNECTION_LOSS;
    static const boost::json::string JOB_STATUS_DETAIL_STOPPED_BY_USER;
    static const boost::json::string JOB_STATUS_DETAIL_FAILED_TO_CREATE;

    // Takes ownership of the factory.
    explicit LinkJsonSession(LinkLlSessionAbstractFactory* factory);
    // Plain TCP, or TLS when `flags` has USE_SSL.
    LinkJsonSession(std::string_view host, std::string_view port, std::uint32_t flags, std::string_view user,
                    std::string_view password);
    ~LinkJsonSession();
    LinkJsonSession(const LinkJsonSession&) = delete;
    LinkJsonSession& operator=(const LinkJsonSession&) = delete;

    // --- requests and replies ---
    // Calls `onReply` exactly once: with the reply, or with a failed reply made here. A time-out below 1
    // means the session's request time-out.
    void sendRequest(boost::json::object request, const CompletionHandlerType& onReply,
                     std::int32_t timeoutMs);
    // Blocking form; must not run on the transport or the watchdog thread.
    boost::json::object sendRequest(const boost::json::object& request, std::int32_t timeoutMs = -1);
    void sendRawRequest(const std::string& requestId, const std::string& text,
                        const CompletionHandlerType& onReply, std::int32_t timeoutMs);
    void addPendingRequest(const std::string& requestId, CompletionHandlerType onReply,
                           std::int32_t timeoutMs);
    void addRequestTimeout(std::string requestId, std::int32_t timeoutMs);
    void resolvePendingRequest(const std::string& requestId, const boost::json::object& reply);
    void handleReply(const boost::json::object& reply);
    static bool wasSuccessful(const boost::json::object& reply);
    static ErrorObject getError(const boost::json::object& reply);
    void sendStop(QueueStopModeEnum mode);

    // A fresh random version-4 UUID in its 36-character text form.
    std::string makeRequestId();
    static boost::json::object makeFailedReply(std::string_view requestId, boost::json::object error);

    // --- incoming frames and event handlers ---
    void dispatchIncommingJson(const std::string& text);
    void dispatchIncommingBinary(std::string&& data);
    void handleEvent(const boost::json::object& message);
    void setEventHandler(EventTypeEnum type, const RawEventHandlerPtr& handler);
    void clearEventHandler(EventTypeEnum type, const RawEventHandlerPtr& handler);
    void setEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler);
    // Once a clear has returned the handler is not called again; a call of it still running on another
    // thread is waited for, unless `awaitRunningCall` is false (the caller then waits with
    // awaitEventHandler, for example after letting go of a lock that the running call may want).
    void clearEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler,
                           bool awaitRunningCall = true);
    // Returns once the handler is not running, or at once on the thread that runs it.
    void awaitEventHandler(const RawEventHandlerPtr& handler);
    // No event handler is called any more (a call already running goes on); the status callback still
    // is. A new connection attempt delivers again.
    void stopEventDelivery();
    // The download's time-out grows with the size of what is expected. `requestId` names the request that
    // asks for the frame: its reply, even a late one, tells whether a frame is to come.
    void setPendingDownload(std::shared_ptr<DownloadHandler>& download, std::uint64_t expectedSize = 0,
                            std::string requestId = {});
    // Gives up the download waiting now. Unless its request was refused, its frame may still come and is
    // then dropped instead of reaching the next download.
    void deletePendingDownload();

    // --- connection lifecycle ---
    std::future<ErrorObject> asyncConnect();
    ErrorObject connect();
    // Returns an error instead of joining when called from one of this session's own callbacks.
    ErrorObject disconnect();
    VarnelLinkConnectionStatusEnum getConnectionStatus() const;
    void setConnectionStatusCallback(const std::function<void(VarnelLinkConnectionStatusEnum)>& callback);
    void updateConnectionStatus(VarnelLinkConnectionStatusEnum status);
    void setRequestTimeout(std::chrono::milliseconds timeout);
    void setConnectionTimeout(std::chrono::milliseconds timeout);
    static bool isIpAddress(const std::string& text);
    void startWatchdog();
    void stopWatchdog();
    void addPendingOperation(std::shared_ptr<PendingOperation>& operation);
    void deletePendingOperation(std::shared_ptr<PendingOperation>& operation);
    void cancelPendingOperations();
    void cancelAllPendingOperations(CancellationReason reason);
    static std::expected<WorkstationInfo, ErrorObject> id(std::string_view host, std::string_view port,
                                                          std::chrono::milliseconds timeout);
    // True on a thread that is running one of this session's callbacks (transport hooks, time-outs).
    bool isOwnCallbackThread() const;
    // True on a thread that is running a callback of any session.
    static bool isLibraryCallbackThread();

    // --- jobs ---
    ErrorObject doJob(AbstractMeasurementJob& job);
    boost::json::object doControlJob(AbstractMeasurementJob& job);
    boost::json::object doControlJob(const std::string& type, const boost::json::object& parameters,
                                     const boost::json::array& stopConditions,
                                     const boost::json::object& jobMeta, const JobOptions& options,
                                     AbstractMeasurementJob* job);
    void doControlJob(const std::string& type, const boost::json::object& parameters,
                      const CompletionHandlerType& onJobDone, const boost::json::array& stopConditions,
                      const boost::json::object& jobMeta, const JobOptions& options,
                      AbstractMeasurementJob* job);
    void doControlJob(AbstractMeasurementJob& job, const CompletionHandlerType& onJobDone,
                      const boost::json::object& jobMeta);
    void doJobAsync(AbstractMeasurementJob& job, const CompletionHandlerType& onJobDone);
    ErrorObject waitForJobToFinish(AbstractMeasurementJob& job);
    ErrorObject checkJobParameters(AbstractMeasurementJob& job);
    void addPendingJob(const std::string& requestId, CompletionHandlerType callback,
                       AbstractMeasurementJob* job);
    void resolvePendingJob(const std::string& requestId, const boost::json::object& message);
    void updatePendingJob(const std::string& requestId, const boost::json::object& jobInfo);
    void handleJobDone(const boost::json::object& message);

    // --- queries ---
    std::expected<SettingsSet, ErrorObject> getAllSettings();
    boost::json::object updateSettings(SettingsSet& settings);
    static void updateSettingsVector(const boost::json::object& reply, SettingsSet& settings);
    std::expected<WorkstationInfo, ErrorObject> getWorkstationInfo();
    std::int64_t getDeviceProtocolVersion();
    std::expected<WorkstationStatus, ErrorObject> getWorkstationStatus();
    std::expected<std::vector<JobInfo>, ErrorObject> getJobInfoList(bool excludeFinished);
    std::expected<JobInfo, ErrorObject> getJobInfo(AbstractMeasurementJob& job);
    std::expected<WebsocketConnectionInfo, ErrorObject> getOwnConnectionInfo();
    std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> getEcwConnectionList();
    ErrorObject dropEcwConnection(const WebsocketConnectionInfo& connection);

    // --- stored files ---
    // `failure`, when given, receives why the empty Resource was returned.
    Resource createResource(ResourceTypeEnum type, std::string_view name, ErrorObject* failure = nullptr);
    ErrorObject appendToResource(const Resource& resource, const std::vector<char>& data);
    // Reads the file in blocks into a new resource; a failure part-way deletes the resource again.
    Resource createResourceFromFile(ResourceTypeEnum type, const std::filesystem::path& path,
                                    std::string_view name, ErrorObject* failure = nullptr);
    ErrorObject retrieveResource(const Resource& resource, std::vector<char>& data, std::uint64_t limit,
                                 std::uint64_t offset);
    ErrorObject retrieveFullResource(Resource& resource, std::string& content, std::uint64_t limit);
    ErrorObject downloadResourceToFile(const Resource& resource, const std::filesystem::path& path);
    ErrorObject deleteResource(const Resource& resource);
    std::expected<std::vector<Resource>, ErrorObject> getResourceList(ResourceTypeEnum type);
    ErrorObject getUpdatedResourceInfo(Resource& resource);

    // --- job result data ---
    std::expected<std::shared_ptr<DataSet>, ErrorObject> getJobResultData(AbstractMeasurementJob& job);

    // Written by the facade before connecting, read after.
    TlsConfiguration tlsConfiguration;
    TlsVerificationResult tlsVerificationResult;

private:
    // disconnect without its lock and callback check: what asyncConnect does before a new attempt too.
    void endConnection();
    struct Watchdog;
    class CallbackScope;

    // The refusal of a blocking operation called on a thread that runs a library callback: its reply or
    // time-out would have to come through the thread that waits.
    static std::optional<ErrorObject> refuseOnCallbackThread(std::string_view operation);
    // The blocking run of a job that the caller has claimed.
    boost::json::object runClaimedJob(AbstractMeasurementJob& job);

    std::int32_t requestTimeoutMs() const;
    void sendRequestAs(const std::string& requestId, boost::json::object request,
                       const CompletionHandlerType& onReply, std::int32_t timeoutMs);
    boost::json::object awaitReply(const std::string& requestId, boost::json::object request,
                                   std::int32_t timeoutMs);
    // Hands a pending request's text to the transport, or answers it with the failure.
    void transmit(const std::string& requestId, const std::string& text);
    // Calls every raw handler of the type, without holding the event-handler lock during the calls.
    void callEventHandlers(EventTypeEnum type, const boost::json::object& object);
    class HandlerCall;
    // Time-outs run on the watchdog loop; each is dropped, with its timer, as soon as what it guards ends.
    // A request's time-out is found by the request's identifier.
    std::uint64_t armTimer(std::int64_t timeoutMs, std::function<void()> onExpiry,
                           std::string requestId = {});
    void startTimer(std::uint64_t id);
    void cancelTimer(std::uint64_t id);
    void cancelRequestTimeout(const std::string& requestId);
    // Time-outs held and timers not yet ended; for tests.
    std::size_t timeoutsHeld() const;

    // What the session has heard of the request of a one-frame download.
    enum class DownloadReply : std::uint8_t { AWAITED, ACCEPTED, REFUSED };
    struct DownloadFacts {
        std::string requestId;
        std::uint64_t size = 0; // declared size of the frame; 0 when unknown
        DownloadReply reply = DownloadReply::AWAITED;
    };
    // A reply to a download's request, on time or late; a refusal means no frame comes.
    void settleDownloadRequest(const std::string& requestId, bool accepted);
    // With pendingDownloadMutex held: empties the slot and returns the handler and its timer. With
    // `frameMayCome`, the frame is expected as an orphan unless the facts say it never comes.
    std::pair<std::shared_ptr<DownloadHandler>, std::uint64_t> takePendingDownload(bool frameMayCome);

    std::unique_ptr<LinkLlSessionAbstractFactory> factory;
    // Written by the owner's connect and disconnect; read under the shared lock by every thread that
    // hands text to it.
    mutable std::shared_mutex transportMutex;
    AbstractLinkLlSession* transport = nullptr;
    // Serialises connect and disconnect, which may be called from different threads (a disconnect ends an
    // attempt that is still running). Held only while starting or ending, never while waiting for an
    // attempt's outcome.
    std::mutex lifecycleMutex;
    // The thread finishing the latest connection attempt; it uses `transport` until the attempt ends.
    std::future<void> connectWorker;
    std::mutex protocolVersionMutex;
    std::optional<std::int64_t> deviceProtocolVersion;
    std::mutex uuidMutex;
    struct UuidGenerator;
    std::unique_ptr<UuidGenerator> uuidGenerator;
    std::mutex pendingRequestsMutex;
    std::map<std::string, CompletionHandlerType> pendingRequests;
    std::mutex pendingJobsMutex;
    std::map<std::string, PendingJob> pendingJobs;
    std::map<EventTypeEnum, std::set<RawEventHandlerPtr>> eventHandlers;
    std::set<std::shared_ptr<VarnelLinkEventHandler>> eventHandlerObjects;
    std::mutex eventHandlersMutex;
    // Guarded by eventHandlersMutex: whether events reach the handlers, and the one handler call running
    // (all run on the transport thread), which a clear on another thread waits for.
    bool delivering = true;
    const RawEventHandler* runningHandler = nullptr;
    std::thread::id runningThread;
    int handlerWaiters = 0;
    std::condition_variable handlerReturned;
    std::mutex pendingDownloadMutex;
    std::shared_ptr<DownloadHandler> pendingDownload;
    // The rest of the download state is guarded by pendingDownloadMutex too.
    DownloadFacts pendingDownloadFacts;
    std::uint64_t pendingDownloadTimer = 0;
    // A frame came while it waited and was taken as an earlier download's: it may have been its own.
    bool pendingDownloadLostFrame = false;
    // Given-up downloads whose frame may still come, oldest first. Frames carry no identifier.
    std::deque<DownloadFacts> orphanedFrames;
    // Held for the whole of one full download: the session has one slot for the binary frame.
    std::mutex fullDownloadMutex;
    std::mutex pendingOperationsMutex;
    std::set<std::shared_ptr<PendingOperation>> pendingOperations;
    std::atomic<std::int64_t> requestTimeout{1000};
    std::atomic<std::int64_t> connectionTimeout{1500};
    std::atomic<std::int64_t> downloadTimeout{120000};
    std::mutex statusCallbackMutex;
    std::function<void(VarnelLinkConnectionStatusEnum)> connectionStatusCallback;
    // Last: destroyed first, so queued timers never outlive the tables they touch.
    std::unique_ptr<Watchdog> watchdog;

    friend struct LinkJsonSessionTestAccess;
};
