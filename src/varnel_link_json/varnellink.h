#pragma once
// The public entry point of the native library: one object per workstation destination. It keeps what a
// connection needs (destination, credentials, flags, time-outs, TLS trust, the user's event handlers and
// status callback) across any number of connections, builds a fresh LinkJsonSession at every connect and
// forwards every operation to it; without a session the operations answer CONNECTION_NOT_ESTABLISHED.
// Failures are returned as values; VarnelLinkExc raises them instead. Depends on the event handlers, the
// job and dataset interfaces and the shared records; the session is only named here.
//
// Threads: every operation may be called from any thread, several at a time. Each call holds the session
// it uses for its whole duration, so a disconnect (or a connect that replaces the session) from another
// thread ends that call with CONNECTION_WAS_CLOSED instead of pulling the session from under it; connect
// and disconnect wait for each other. Event handlers and the status callback run on the session's
// transport thread; blocking operations (and connect and disconnect) called from there, or from any other
// library callback, are refused at once with an error; the setters work there. Once disconnect has
// begun or the destructor has returned, no event handler is called again (a call already running goes
// on). A facade destroyed inside one of its own callbacks releases its session on a thread of its own
// once the callback has returned.

#include "json_common/configuration/device/workstation_info.h"
#include "json_common/configuration/settingsset.h"
#include "json_common/logging/errorobject.h"
#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/jobs/common/jobinfo.h"
#include "varnel_link_json/link_ll_ssl_impl.h"
#include "varnel_link_json/queuestopmodeenum.h"
#include "varnel_link_json/resource.h"
#include "varnel_link_json/varnellinkconnectionflags.h"
#include "varnel_link_json/websocketconnectioninfo.h"
#include "varnel_link_json/workstationstatus.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AbstractMeasurementJob;
class LinkJsonSession;

class VarnelLink {
public:
    using ConnectionStatusCallback = std::function<void(VarnelLinkConnectionStatusEnum)>;

    explicit VarnelLink(std::string_view host, std::string_view port = "1994",
                        std::uint32_t flags = VarnelLinkConnectionFlags::NONE, std::string_view httpUser = "",
                        std::string_view httpPassword = "");
    virtual ~VarnelLink();
    VarnelLink(const VarnelLink&) = delete;
    VarnelLink& operator=(const VarnelLink&) = delete;

    // --- connection ---
    virtual ErrorObject connect();
    // Returns an error, and keeps the session, when called from a library callback.
    virtual ErrorObject disconnect();

    // --- jobs ---
    virtual ErrorObject doJob(AbstractMeasurementJob& job);
    virtual std::expected<std::shared_ptr<DataSet>, ErrorObject>
    getJobResultData(AbstractMeasurementJob& job);
    virtual ErrorObject waitForJobToFinish(AbstractMeasurementJob& job);
    virtual ErrorObject checkJobParameters(AbstractMeasurementJob& job);
    virtual void sendStop(QueueStopModeEnum mode);

    // --- queries ---
    virtual void updateSettings(SettingsSet& settings);
    virtual std::expected<SettingsSet, ErrorObject> getSettings();
    virtual std::expected<std::vector<JobInfo>, ErrorObject> getJobInfoList(bool excludeFinished);
    virtual std::expected<JobInfo, ErrorObject> getJobInfo(AbstractMeasurementJob& job);
    virtual std::expected<WorkstationInfo, ErrorObject> getWorkstationInfo();
    virtual std::expected<WorkstationStatus, ErrorObject> getWorkstationStatus();
    virtual std::expected<WebsocketConnectionInfo, ErrorObject> getOwnConnectionInfo();
    virtual std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> getEcwConnectionList();
    virtual ErrorObject dropEcwConnection(const WebsocketConnectionInfo& connection);

    // --- stored files ---
    virtual std::expected<Resource, ErrorObject> createResource(ResourceTypeEnum type, std::string_view name);
    virtual std::expected<Resource, ErrorObject> createResourceFromFile(ResourceTypeEnum type,
                                                                        const std::filesystem::path& path,
                                                                        std::string_view name = "");
    virtual ErrorObject appendToResource(const Resource& resource, const std::vector<char>& data);
    virtual ErrorObject retrieveResource(const Resource& resource, std::vector<char>& data,
                                         std::uint64_t limit = 0, std::uint64_t offset = 0);
    virtual ErrorObject retrieveFullResource(Resource& resource, std::string& content,
                                             std::uint64_t maximumSize = 0);
    virtual ErrorObject downloadResourceToFile(const Resource& resource, const std::filesystem::path& path);
    virtual ErrorObject deleteResource(const Resource& resource);
    virtual std::expected<std::vector<Resource>, ErrorObject> getAvailableResources(ResourceTypeEnum type);
    virtual ErrorObject getUpdatedResourceInfo(Resource& resource);

    virtual VarnelLinkConnectionStatusEnum getConnectionStatus() const;
    virtual bool isConnected() const;

    // Fails every pending request, job, wait and download of this client at once with STOPPED_MANUALLY;
    // the connection stays and jobs already running on the workstation go on.
    void cancelPendingOperations();

    // --- settings kept across connections ---
    void setDestinationHost(std::string_view host, std::string_view port);
    void setHttpAuthenticationInfo(std::string_view user, std::string_view password);
    void setFlag(std::uint32_t bits);
    void clearFlag(std::uint32_t bits);
    bool testFlag(std::uint32_t bits) const;
    void setRequestTimeout(std::chrono::milliseconds timeout);
    void setConnectionTimeout(std::chrono::milliseconds timeout);
    void sslSetTlsConfiguration(const TlsConfiguration& configuration);
    void sslSetTrustedCertFingerprintList(const std::vector<std::string>& fingerprints);
    void sslSetTrustedCaFileList(const std::vector<std::string>& files);
    // A copy: the next connect rewrites it.
    TlsVerificationResult sslGetlastVerificationResult() const;
    void setEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler);
    void clearEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler);
    void setConnectionStatusCallback(const ConnectionStatusCallback& callback);

    // --- without a connection ---
    std::expected<WorkstationInfo, ErrorObject> id(std::chrono::milliseconds timeout) const;
    static std::expected<WorkstationInfo, ErrorObject> id(std::string_view host, std::string_view port,
                                                          std::chrono::milliseconds timeout);
    static std::string getLibraryVersion();
    static std::int64_t getSupportedProtocolVersion();
    static bool isIpAddress(const std::string& text);
    static void failJobWhileDisconnected(AbstractMeasurementJob& job);
    static ErrorObject datasetCastError();
    static ErrorObject notConnectedError();

private:
    struct State;

    // The session calls use now: held by the caller until its call has returned.
    std::shared_ptr<LinkJsonSession> currentSession() const;

    std::unique_ptr<State> state;
};
