#pragma once
// The public entry point of the native library: one object per workstation destination. It keeps what a
// connection needs (destination, credentials, flags, time-outs, TLS trust, the user's event handlers and
// status callback) across any number of connections, builds a fresh LinkJsonSession at every connect and
// forwards every operation to it; without a session the operations answer CONNECTION_NOT_ESTABLISHED.
// Failures are returned as values; VarnelLinkExc raises them instead. Depends on the session, the event
// handlers, the job and dataset interfaces and the shared records; no Asio in this header.
//
// Threads: the facade holds no lock. cancelPendingOperations may be called from any thread; connect,
// disconnect, the setters and the destructor must not overlap other calls on the same object. Event
// handlers and the status callback run on the session's transport thread.

#include "json_common/configuration/device/workstation_info.h"
#include "json_common/configuration/settingsset.h"
#include "json_common/logging/errorobject.h"
#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/jobs/common/jobinfo.h"
#include "varnel_link_json/link_json_session.h"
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
#include <set>
#include <string>
#include <string_view>
#include <vector>

class AbstractMeasurementJob;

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
    // Returns an error, and keeps the session, when called from one of the session's own callbacks.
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
    void setFlag(std::uint32_t bits) { flags |= bits; }
    void clearFlag(std::uint32_t bits) { flags &= ~bits; }
    bool testFlag(std::uint32_t bits) const { return (flags & bits) == bits; }
    void setRequestTimeout(std::chrono::milliseconds timeout);
    void setConnectionTimeout(std::chrono::milliseconds timeout) { connectionTimeout = timeout; }
    void sslSetTlsConfiguration(const TlsConfiguration& configuration) { tlsConfiguration = configuration; }
    void sslSetTrustedCertFingerprintList(const std::vector<std::string>& fingerprints);
    void sslSetTrustedCaFileList(const std::vector<std::string>& files);
    const TlsVerificationResult& sslGetlastVerificationResult() const { return lastVerificationResult; }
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
    std::unique_ptr<LinkJsonSession> session;
    std::set<std::shared_ptr<VarnelLinkEventHandler>> eventHandlers;
    ConnectionStatusCallback connectionStatusCallback;
    std::uint32_t flags;
    std::string host;
    std::string port;
    std::string httpUser;
    std::string httpPassword;
    std::chrono::milliseconds requestTimeout{1000};
    std::chrono::milliseconds connectionTimeout{1500};
    TlsConfiguration tlsConfiguration;
    TlsVerificationResult lastVerificationResult;
};
