#include "varnel_link_json/varnellink.h"

#include "varnel_link_json/jobs/measurementjob.h"
#include "varnel_link_json/libraryversion.h"
#include "varnel_link_json/link_json_session.h"

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using SessionPtr = std::shared_ptr<LinkJsonSession>;

// The last holder of a session may be one of its own callbacks (a facade released from there), whose
// thread the session's release joins: the session is then released on a thread of its own.
void releaseSession(LinkJsonSession* session) {
    if (session->isOwnCallbackThread()) {
        try {
            std::thread([session] { delete session; }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: keeping the session beats ending the process.
        }
        return;
    }
    delete session;
}

ErrorObject callbackRefusal(std::string_view operation) {
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                       defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION),
                       std::string(operation) + " must not be called from a callback of the library");
}

} // namespace

struct VarnelLink::State {
    // Serialises connect, disconnect and destruction, which wait for the network.
    std::mutex lifecycleMutex;
    // Serialises the setters that hand a change on to the sessions, so the last change wins everywhere.
    std::mutex changeMutex;
    // Guards everything below; held only briefly and never while calling into a connected session.
    mutable std::mutex mutex;
    SessionPtr session;
    // The session a connect is setting up; setters reach it too, so no change falls between the two.
    SessionPtr connecting;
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

    // Records a change under the state lock, then hands it on to the sessions outside it: their own locks
    // may be held by a callback that is waiting to read the facade. Nothing handed on may wait for a
    // callback (which may itself be waiting for changeMutex). Returns the sessions it reached.
    template <typename Record, typename Forward>
    std::array<SessionPtr, 2> change(Record record, Forward forward) {
        std::lock_guard serialised(changeMutex);
        std::array<SessionPtr, 2> targets;
        {
            std::lock_guard lock(mutex);
            record();
            targets[0] = session;
            targets[1] = connecting;
        }
        for (const SessionPtr& target : targets) {
            if (target) {
                forward(*target);
            }
        }
        return targets;
    }
};

VarnelLink::VarnelLink(std::string_view host, std::string_view port, std::uint32_t flags,
                       std::string_view httpUser, std::string_view httpPassword)
    : state(std::make_unique<State>()) {
    state->flags = flags;
    state->host = host;
    state->port = port;
    state->httpUser = httpUser;
    state->httpPassword = httpPassword;
}

VarnelLink::~VarnelLink() {
    SessionPtr session;
    {
        std::lock_guard lock(state->mutex);
        session = std::move(state->session);
    }
    if (!session) {
        return;
    }
    if (session->isOwnCallbackThread()) {
        // Released from its own callback: the status callback and the handlers may refer to this facade,
        // which is gone once the release runs elsewhere (see releaseSession). Events the transport has
        // already read must not reach them either.
        session->stopEventDelivery();
        session->setConnectionStatusCallback({});
        return;
    }
    std::lock_guard lifecycle(state->lifecycleMutex);
    session->disconnect();
}

std::shared_ptr<LinkJsonSession> VarnelLink::currentSession() const {
    std::lock_guard lock(state->mutex);
    return state->session;
}

ErrorObject VarnelLink::notConnectedError() {
    return ErrorObject(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED,
                       defaultErrorMessage(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED));
}

ErrorObject VarnelLink::connect() {
    // A callback's thread may be the one a running disconnect waits for.
    if (LinkJsonSession::isLibraryCallbackThread()) {
        return callbackRefusal("connect");
    }
    std::lock_guard lifecycle(state->lifecycleMutex);
    SessionPtr previous;
    {
        std::lock_guard lock(state->mutex);
        if (state->session &&
            state->session->getConnectionStatus() == VarnelLinkConnectionStatusEnum::CONNECTED) {
            return ErrorObject(ErrorCodeEnum::ALREADY_CONNECTED,
                               defaultErrorMessage(ErrorCodeEnum::ALREADY_CONNECTED));
        }
        previous = std::move(state->session);
    }
    if (previous) {
        previous->disconnect();
        previous.reset();
    }
    SessionPtr session;
    {
        // Not connected yet: no callback of it can hold one of its locks.
        std::lock_guard lock(state->mutex);
        session = SessionPtr(
            new LinkJsonSession(state->host, state->port, state->flags, state->httpUser, state->httpPassword),
            releaseSession);
        if ((state->flags & VarnelLinkConnectionFlags::USE_SSL) != 0) {
            session->tlsConfiguration = state->tlsConfiguration;
        }
        session->setRequestTimeout(state->requestTimeout);
        session->setConnectionTimeout(state->connectionTimeout);
        for (const auto& handler : state->eventHandlers) {
            session->setEventHandler(handler);
        }
        session->setConnectionStatusCallback(state->connectionStatusCallback);
        state->connecting = session;
    }
    ErrorObject result = session->connect();
    {
        std::lock_guard lock(state->mutex);
        state->connecting.reset();
        state->lastVerificationResult = session->tlsVerificationResult;
        if (result.isNone()) {
            state->session = session;
        }
    }
    if (!result.isNone()) {
        session->disconnect();
        return result;
    }
    return ErrorObject();
}

ErrorObject VarnelLink::disconnect() {
    if (LinkJsonSession::isLibraryCallbackThread()) {
        // Its threads cannot be joined from here.
        return callbackRefusal("disconnect");
    }
    // A connect still waiting for its attempt holds the lifecycle lock: end the attempt, so this call does
    // not wait out the attempt's time-out. The connect may not have started its attempt yet when the first
    // cancel comes: cancel again until it lets go.
    std::unique_lock lifecycle(state->lifecycleMutex, std::defer_lock);
    while (!lifecycle.try_lock()) {
        SessionPtr attempt;
        {
            std::lock_guard lock(state->mutex);
            attempt = state->connecting;
        }
        if (attempt) {
            attempt->disconnect();
        }
        // Polled rather than a timed lock: the sanitizer that checks the threads cannot follow timed locks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    SessionPtr session;
    {
        std::lock_guard lock(state->mutex);
        session = std::move(state->session);
    }
    if (session) {
        // Calls still running on other threads end with the connection's end; the last of them
        // releases the session.
        session->disconnect();
    }
    return ErrorObject();
}

ErrorObject VarnelLink::doJob(AbstractMeasurementJob& job) {
    if (SessionPtr session = currentSession()) {
        return session->doJob(job);
    }
    if (!job.tryStartRun()) {
        return AbstractMeasurementJob::alreadyRunningError();
    }
    failJobWhileDisconnected(job);
    job.endRun();
    return notConnectedError();
}

std::expected<std::shared_ptr<DataSet>, ErrorObject>
VarnelLink::getJobResultData(AbstractMeasurementJob& job) {
    if (SessionPtr session = currentSession()) {
        return session->getJobResultData(job);
    }
    return std::unexpected(notConnectedError());
}

ErrorObject VarnelLink::waitForJobToFinish(AbstractMeasurementJob& job) {
    SessionPtr session = currentSession();
    return session ? session->waitForJobToFinish(job) : notConnectedError();
}

ErrorObject VarnelLink::checkJobParameters(AbstractMeasurementJob& job) {
    SessionPtr session = currentSession();
    return session ? session->checkJobParameters(job) : notConnectedError();
}

void VarnelLink::sendStop(QueueStopModeEnum mode) {
    if (SessionPtr session = currentSession()) {
        session->sendStop(mode);
    }
}

void VarnelLink::updateSettings(SettingsSet& settings) {
    if (SessionPtr session = currentSession()) {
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
    if (SessionPtr session = currentSession()) {
        return session->getAllSettings();
    }
    return std::unexpected(notConnectedError());
}

std::expected<std::vector<JobInfo>, ErrorObject> VarnelLink::getJobInfoList(bool excludeFinished) {
    if (SessionPtr session = currentSession()) {
        return session->getJobInfoList(excludeFinished);
    }
    return std::unexpected(notConnectedError());
}

std::expected<JobInfo, ErrorObject> VarnelLink::getJobInfo(AbstractMeasurementJob& job) {
    if (SessionPtr session = currentSession()) {
        return session->getJobInfo(job);
    }
    return std::unexpected(notConnectedError());
}

std::expected<WorkstationInfo, ErrorObject> VarnelLink::getWorkstationInfo() {
    if (SessionPtr session = currentSession()) {
        return session->getWorkstationInfo();
    }
    return std::unexpected(notConnectedError());
}

std::expected<WorkstationStatus, ErrorObject> VarnelLink::getWorkstationStatus() {
    if (SessionPtr session = currentSession()) {
        return session->getWorkstationStatus();
    }
    return std::unexpected(notConnectedError());
}

std::expected<WebsocketConnectionInfo, ErrorObject> VarnelLink::getOwnConnectionInfo() {
    if (SessionPtr session = currentSession()) {
        return session->getOwnConnectionInfo();
    }
    return std::unexpected(notConnectedError());
}

std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> VarnelLink::getEcwConnectionList() {
    if (SessionPtr session = currentSession()) {
        return session->getEcwConnectionList();
    }
    return std::unexpected(notConnectedError());
}

ErrorObject VarnelLink::dropEcwConnection(const WebsocketConnectionInfo& connection) {
    SessionPtr session = currentSession();
    return session ? session->dropEcwConnection(connection) : notConnectedError();
}

std::expected<Resource, ErrorObject> VarnelLink::createResource(ResourceTypeEnum type,
                                                                std::string_view name) {
    SessionPtr session = currentSession();
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    ErrorObject failure;
    Resource resource = session->createResource(type, name, &failure);
    if (!resource.isValid()) {
        return std::unexpected(std::move(failure));
    }
    return resource;
}

std::expected<Resource, ErrorObject> VarnelLink::createResourceFromFile(ResourceTypeEnum type,
                                                                        const std::filesystem::path& path,
                                                                        std::string_view name) {
    SessionPtr session = currentSession();
    if (!session) {
        return std::unexpected(notConnectedError());
    }
    ErrorObject failure;
    Resource resource = session->createResourceFromFile(type, path, name, &failure);
    if (!resource.isValid()) {
        return std::unexpected(std::move(failure));
    }
    return resource;
}

ErrorObject VarnelLink::appendToResource(const Resource& resource, const std::vector<char>& data) {
    SessionPtr session = currentSession();
    return session ? session->appendToResource(resource, data) : notConnectedError();
}

ErrorObject VarnelLink::retrieveResource(const Resource& resource, std::vector<char>& data,
                                         std::uint64_t limit, std::uint64_t offset) {
    SessionPtr session = currentSession();
    return session ? session->retrieveResource(resource, data, limit, offset) : notConnectedError();
}

ErrorObject VarnelLink::retrieveFullResource(Resource& resource, std::string& content,
                                             std::uint64_t maximumSize) {
    SessionPtr session = currentSession();
    return session ? session->retrieveFullResource(resource, content, maximumSize) : notConnectedError();
}

ErrorObject VarnelLink::downloadResourceToFile(const Resource& resource, const std::filesystem::path& path) {
    SessionPtr session = currentSession();
    return session ? session->downloadResourceToFile(resource, path) : notConnectedError();
}

ErrorObject VarnelLink::deleteResource(const Resource& resource) {
    SessionPtr session = currentSession();
    return session ? session->deleteResource(resource) : notConnectedError();
}

std::expected<std::vector<Resource>, ErrorObject> VarnelLink::getAvailableResources(ResourceTypeEnum type) {
    if (SessionPtr session = currentSession()) {
        return session->getResourceList(type);
    }
    return std::unexpected(notConnectedError());
}

ErrorObject VarnelLink::getUpdatedResourceInfo(Resource& resource) {
    SessionPtr session = currentSession();
    return session ? session->getUpdatedResourceInfo(resource) : notConnectedError();
}

VarnelLinkConnectionStatusEnum VarnelLink::getConnectionStatus() const {
    SessionPtr session = currentSession();
    return session ? session->getConnectionStatus() : VarnelLinkConnectionStatusEnum::DISCONNECTED;
}

bool VarnelLink::isConnected() const {
    return getConnectionStatus() == VarnelLinkConnectionStatusEnum::CONNECTED;
}

void VarnelLink::cancelPendingOperations() {
    if (SessionPtr session = currentSession()) {
        session->cancelPendingOperations();
    }
}

void VarnelLink::setDestinationHost(std::string_view host, std::string_view port) {
    std::lock_guard lock(state->mutex);
    state->host = host;
    state->port = port;
}

void VarnelLink::setHttpAuthenticationInfo(std::string_view user, std::string_view password) {
    std::lock_guard lock(state->mutex);
    state->httpUser = user;
    state->httpPassword = password;
}

void VarnelLink::setFlag(std::uint32_t bits) {
    std::lock_guard lock(state->mutex);
    state->flags |= bits;
}

void VarnelLink::clearFlag(std::uint32_t bits) {
    std::lock_guard lock(state->mutex);
    state->flags &= ~bits;
}

bool VarnelLink::testFlag(std::uint32_t bits) const {
    std::lock_guard lock(state->mutex);
    return (state->flags & bits) == bits;
}

void VarnelLink::setRequestTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(state->mutex);
    state->requestTimeout = timeout;
    // An atomic store in the session: safe under the lock.
    for (const SessionPtr& session : {state->session, state->connecting}) {
        if (session) {
            session->setRequestTimeout(timeout);
        }
    }
}

void VarnelLink::setConnectionTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(state->mutex);
    state->connectionTimeout = timeout;
}

void VarnelLink::sslSetTlsConfiguration(const TlsConfiguration& configuration) {
    std::lock_guard lock(state->mutex);
    state->tlsConfiguration = configuration;
}

void VarnelLink::sslSetTrustedCertFingerprintList(const std::vector<std::string>& fingerprints) {
    std::lock_guard lock(state->mutex);
    state->tlsConfiguration.trusted_cert_fingerprints = fingerprints;
}

void VarnelLink::sslSetTrustedCaFileList(const std::vector<std::string>& files) {
    std::lock_guard lock(state->mutex);
    state->tlsConfiguration.trusted_ca_files = files;
}

TlsVerificationResult VarnelLink::sslGetlastVerificationResult() const {
    std::lock_guard lock(state->mutex);
    return state->lastVerificationResult;
}

void VarnelLink::setEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler) {
    if (!handler) {
        return;
    }
    state->change([&] { state->eventHandlers.insert(handler); },
                  [&](LinkJsonSession& session) { session.setEventHandler(handler); });
}

void VarnelLink::clearEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler) {
    const auto targets =
        state->change([&] { state->eventHandlers.erase(handler); },
                      [&](LinkJsonSession& session) { session.clearEventHandler(handler, false); });
    if (!handler) {
        return;
    }
    // Waited for after the change lock is released: the running call may be setting something itself.
    for (const SessionPtr& target : targets) {
        if (target) {
            target->awaitEventHandler(handler->getRawCallback());
        }
    }
}

void VarnelLink::setConnectionStatusCallback(const ConnectionStatusCallback& callback) {
    state->change([&] { state->connectionStatusCallback = callback; },
                  [&](LinkJsonSession& session) { session.setConnectionStatusCallback(callback); });
}

std::expected<WorkstationInfo, ErrorObject> VarnelLink::id(std::chrono::milliseconds timeout) const {
    std::string host;
    std::string port;
    {
        std::lock_guard lock(state->mutex);
        host = state->host;
        port = state->port;
    }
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
