#include "varnel_link_json/varnellink.h"

#include "varnel_link_json/jobs/measurementjob.h"
#include "varnel_link_json/libraryversion.h"

VarnelLink::VarnelLink(std::string_view host, std::string_view port, std::uint32_t flags,
                       std::string_view httpUser, std::string_view httpPassword)
    : flags(flags), host(host), port(port), httpUser(httpUser), httpPassword(httpPassword) {}

VarnelLink::~VarnelLink() {
    if (session) {
        session->disconnect();
        session.reset();
    }
}

ErrorObject VarnelLink::notConnectedError() {
    return ErrorObject(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED,
                       defaultErrorMessage(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED));
}

ErrorObject VarnelLink::connect() {
    if (session) {
        if (session->isOwnCallbackThread()) {
            return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                               defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION),
                               "connect must not be called from a callback of the same connection");
        }
        if (session->getConnectionStatus() == VarnelLinkConnectionStatusEnum::CONNECTED) {
            return ErrorObject(ErrorCodeEnum::ALREADY_CONNECTED,
                               defaultErrorMessage(ErrorCodeEnum::ALREADY_CONNECTED));
        }
        session->disconnect();
    }
    session.reset();
    session = std::make_unique<LinkJsonSession>(host, port, flags, httpUser, httpPassword);
    if (testFlag(VarnelLinkConnectionFlags::USE_SSL)) {
        session->tlsConfiguration = tlsConfiguration;
    }
    session->setRequestTimeout(requestTimeout);
    session->setConnectionTimeout(connectionTimeout);
    for (const auto& handler : eventHandlers) {
        session->setEventHandler(handler);
    }
    session->setConnectionStatusCallback(connectionStatusCallback);
    ErrorObject result = session->connect();
    lastVerificationResult = session->tlsVerificationResult;
    if (!result.isNone()) {
        disconnect();
        return result;
    }
    return ErrorObject();
}

ErrorObject VarnelLink::disconnect() {
    if (!session) {
        return ErrorObject();
    }
    ErrorObject result = session->disconnect();
    if (!result.isNone()) {
        // Called from the session's own callback: its threads cannot be joined from here.
        return result;
    }
    session.reset();
    return ErrorObject();
}

ErrorObject VarnelLink::doJob(AbstractMeasurementJob& job) {
    if (!session) {
        failJobWhileDisconnected(job);
        return notConnectedError();
    }
    return session->doJob(job);
}

std::expected<std::shared_ptr<DataSet>, ErrorObject>
VarnelLink::getJobResultData(AbstractMeasurementJob& job) {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getJobResultData(job);
}

ErrorObject VarnelLink::waitForJobToFinish(AbstractMeasurementJob& job) {
    return session ? session->waitForJobToFinish(job) : notConnectedError();
}

ErrorObject VarnelLink::checkJobParameters(AbstractMeasurementJob& job) {
    return session ? session->checkJobParameters(job) : notConnectedError();
}

void VarnelLink::sendStop(QueueStopModeEnum mode) {
    if (session) {
        session->sendStop(mode);
    }
}

void VarnelLink::updateSettings(SettingsSet& settings) {
    if (session) {
        session->updateSettings(settings);
        return;
    }
    // As a session without a connection does: no setting is left looking applied from an earlier update.
    for (auto& [name, setting] : settings) {
        setting.setSuccessfullyUpdated(false);
        setting.setUpdateFailureReason(notConnectedError());
    }
}

std::expected<SettingsSet, ErrorObject> VarnelLink::getSettings() {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getAllSettings();
}

std::expected<std::vector<JobInfo>, ErrorObject> VarnelLink::getJobInfoList(bool excludeFinished) {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getJobInfoList(excludeFinished);
}

std::expected<JobInfo, ErrorObject> VarnelLink::getJobInfo(AbstractMeasurementJob& job) {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getJobInfo(job);
}

std::expected<WorkstationInfo, ErrorObject> VarnelLink::getWorkstationInfo() {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getWorkstationInfo();
}

std::expected<WorkstationStatus, ErrorObject> VarnelLink::getWorkstationStatus() {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getWorkstationStatus();
}

std::expected<WebsocketConnectionInfo, ErrorObject> VarnelLink::getOwnConnectionInfo() {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getOwnConnectionInfo();
}

std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> VarnelLink::getEcwConnectionList() {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getEcwConnectionList();
}

ErrorObject VarnelLink::dropEcwConnection(const WebsocketConnectionInfo& connection) {
    return session ? session->dropEcwConnection(connection) : notConnectedError();
}

std::expected<Resource, ErrorObject> VarnelLink::createResource(ResourceTypeEnum type,
                                                                std::string_view name) {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->createResource(type, name);
}

std::expected<Resource, ErrorObject> VarnelLink::createResourceFromFile(ResourceTypeEnum type,
                                                                        const std::filesystem::path& path,
                                                                        std::string_view name) {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    ErrorObject failure;
    Resource resource = session->createResourceFromFile(type, path, name, &failure);
    // A file that breaks off while being read is reported: the upload would otherwise look complete.
    if (failure.getErrorCodeEnum() == ErrorCodeEnum::FILE_COULD_NOT_BE_READ) {
        return std::unexpected(std::move(failure));
    }
    return resource;
}

ErrorObject VarnelLink::appendToResource(const Resource& resource, const std::vector<char>& data) {
    return session ? session->appendToResource(resource, data) : notConnectedError();
}

ErrorObject VarnelLink::retrieveResource(const Resource& resource, std::vector<char>& data,
                                         std::uint64_t limit, std::uint64_t offset) {
    return session ? session->retrieveResource(resource, data, limit, offset) : notConnectedError();
}

ErrorObject VarnelLink::retrieveFullResource(Resource& resource, std::string& content,
                                             std::uint64_t maximumSize) {
    return session ? session->retrieveFullResource(resource, content, maximumSize) : notConnectedError();
}

ErrorObject VarnelLink::downloadResourceToFile(const Resource& resource, const std::filesystem::path& path) {
    return session ? session->downloadResourceToFile(resource, path) : notConnectedError();
}

ErrorObject VarnelLink::deleteResource(const Resource& resource) {
    return session ? session->deleteResource(resource) : notConnectedError();
}

std::expected<std::vector<Resource>, ErrorObject> VarnelLink::getAvailableResources(ResourceTypeEnum type) {
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    return session->getResourceList(type);
}

ErrorObject VarnelLink::getUpdatedResourceInfo(Resource& resource) {
    return session ? session->getUpdatedResourceInfo(resource) : notConnectedError();
}

VarnelLinkConnectionStatusEnum VarnelLink::getConnectionStatus() const {
    return session ? session->getConnectionStatus() : VarnelLinkConnectionStatusEnum::DISCONNECTED;
}

bool VarnelLink::isConnected() const {
    return getConnectionStatus() == VarnelLinkConnectionStatusEnum::CONNECTED;
}

void VarnelLink::cancelPendingOperations() {
    if (session) {
        session->cancelPendingOperations();
    }
}

void VarnelLink::setDestinationHost(std::string_view newHost, std::string_view newPort) {
    host = newHost;
    port = newPort;
}

void VarnelLink::setHttpAuthenticationInfo(std::string_view user, std::string_view password) {
    httpUser = user;
    httpPassword = password;
}

void VarnelLink::setRequestTimeout(std::chrono::milliseconds timeout) {
    requestTimeout = timeout;
    if (session) {
        session->setRequestTimeout(timeout);
    }
}

void VarnelLink::sslSetTrustedCertFingerprintList(const std::vector<std::string>& fingerprints) {
    tlsConfiguration.trusted_cert_fingerprints = fingerprints;
}

void VarnelLink::sslSetTrustedCaFileList(const std::vector<std::string>& files) {
    tlsConfiguration.trusted_ca_files = files;
}

void VarnelLink::setEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler) {
    if (!handler) {
        return;
    }
    eventHandlers.insert(handler);
    if (session) {
        session->setEventHandler(handler);
    }
}

void VarnelLink::clearEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler) {
    eventHandlers.erase(handler);
    if (session) {
        session->clearEventHandler(handler);
    }
}

void VarnelLink::setConnectionStatusCallback(const ConnectionStatusCallback& callback) {
    connectionStatusCallback = callback;
    if (session) {
        session->setConnectionStatusCallback(connectionStatusCallback);
    }
}

std::expected<WorkstationInfo, ErrorObject> VarnelLink::id(std::chrono::milliseconds timeout) const {
    return LinkJsonSession::id(host, port, timeout);
}

std::expected<WorkstationInfo, ErrorObject> VarnelLink::id(std::string_view host, std::string_view port,
                                                           std::chrono::milliseconds timeout) {
    return LinkJsonSession::id(host, port, timeout);
}

std::string VarnelLink::getLibraryVersion() {
    return LibraryVersion::getVersion();
}

std::int64_t VarnelLink::getSupportedProtocolVersion() {
    return LibraryVersion::getProtocolVersion();
}

bool VarnelLink::isIpAddress(const std::string& text) {
    return LinkJsonSession::isIpAddress(text);
}

void VarnelLink::failJobWhileDisconnected(AbstractMeasurementJob& job) {
    job.setFailed(notConnectedError(), JobStatusDetailEnum::NOT_CONNECTED);
}

ErrorObject VarnelLink::datasetCastError() {
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                       defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION), "dataset type cast failed");
}
