// Session core: construction, the request envelope, reply matching, incoming frames, event handlers,
// the connection lifecycle, the watchdog that runs every time-out, and cancellation of what is pending.

#include "varnel_link_json/link_json_session.h"

#include "json_common/logging/errorobject_json.h"
#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/incomingjson.h"
#include "varnel_link_json/link_json_session_detail.h"
#include "varnel_link_json/link_ll_session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket/detail/utf8_checker.hpp>
#include <boost/json/serialize.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

namespace json = boost::json;
namespace asio = boost::asio;

namespace {

// The session whose callback the current thread is running; connect and disconnect of that session
// would join the thread they run on.
thread_local const LinkJsonSession* callbackOwner = nullptr;

json::object cancellationErrorJson(LinkJsonSession::CancellationReason reason) {
    return reason == LinkJsonSession::CancellationReason::MANUAL_STOP
               ? ErrorFactory::makeJsonError<ErrorCodeEnum::STOPPED_MANUALLY>()
               : ErrorFactory::makeJsonError<ErrorCodeEnum::CONNECTION_WAS_CLOSED>();
}

ErrorObject cancellationError(LinkJsonSession::CancellationReason reason) {
    const ErrorCodeEnum code = reason == LinkJsonSession::CancellationReason::MANUAL_STOP
                                   ? ErrorCodeEnum::STOPPED_MANUALLY
                                   : ErrorCodeEnum::CONNECTION_WAS_CLOSED;
    return ErrorObject(code, defaultErrorMessage(code));
}

ErrorObject callbackThreadError(std::string_view operation,
                                std::string_view where = "of the same connection") {
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                       defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION),
                       std::string(operation) + " must not be called from a callback " + std::string(where));
}

} // namespace

class LinkJsonSession::CallbackScope {
public:
    explicit CallbackScope(const LinkJsonSession* session) : previous(callbackOwner) {
        callbackOwner = session;
    }
    ~CallbackScope() { callbackOwner = previous; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    const LinkJsonSession* previous;
};

struct LinkJsonSession::UuidGenerator {
    boost::uuids::random_generator generator;
};

struct LinkJsonSession::Watchdog {
    struct Timeout {
        std::function<void()> onExpiry;
        std::chrono::milliseconds duration;
        std::string requestId;
        // Made and touched on the watchdog thread only; null until the loop has started it.
        std::shared_ptr<asio::steady_timer> timer;
    };

    asio::io_context context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> workGuard;
    std::thread thread;
    mutable std::mutex mutex;
    // Between startWatchdog and stopWatchdog; time-outs armed while it is false start with the loop.
    bool running = false;
    std::uint64_t lastId = 0;
    std::map<std::uint64_t, Timeout> timeouts;
    std::map<std::string, std::uint64_t, std::less<>> requestTimeouts;
    // Timers whose wait has not completed yet, cancelled ones included.
    std::size_t waitingTimers = 0;

    // With `mutex` held: removes the time-out, if it is still held, from both tables.
    std::map<std::uint64_t, Timeout>::node_type take(std::uint64_t id) {
        const auto it = timeouts.find(id);
        if (it == timeouts.end()) {
            return {};
        }
        const auto request = requestTimeouts.find(it->second.requestId);
        if (request != requestTimeouts.end() && request->second == id) {
            requestTimeouts.erase(request);
        }
        return timeouts.extract(it);
    }
};

const json::string LinkJsonSession::JOB_STATUS_FAILED{"FAILED"};
const json::string LinkJsonSession::JOB_STATUS_DETAIL_CONNECTION_LOSS{"CONNECTION_LOSS"};
const json::string LinkJsonSession::JOB_STATUS_DETAIL_STOPPED_BY_USER{"STOPPED_BY_USER"};
const json::string LinkJsonSession::JOB_STATUS_DETAIL_FAILED_TO_CREATE{"FAILED_TO_CREATE"};

LinkJsonSession::LinkJsonSession(LinkLlSessionAbstractFactory* factory)
    : factory(factory), uuidGenerator(std::make_unique<UuidGenerator>()),
      watchdog(std::make_unique<Watchdog>()) {}

LinkJsonSession::LinkJsonSession(std::string_view host, std::string_view port, std::uint32_t flags,
                                 std::string_view user, std::string_view password)
    : LinkJsonSession(makeLinkLlSessionFactory(host, port, flags, user, password).release()) {}

LinkJsonSession::~LinkJsonSession() {
    if (transport != nullptr || watchdog->thread.joinable()) {
        if (isOwnCallbackThread()) {
            // Destroyed from its own callback: the threads cannot be joined from here.
            std::cerr << "session destroyed from its own callback" << std::endl;
            std::terminate();
        }
        disconnect();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Requests and replies

std::string LinkJsonSession::makeRequestId() {
    boost::uuids::uuid uuid;
    {
        std::lock_guard lock(uuidMutex);
        uuid = uuidGenerator->generator();
    }
    return boost::uuids::to_string(uuid);
}

json::object LinkJsonSession::makeFailedReply(std::string_view requestId, json::object error) {
    json::object reply;
    reply["type"] = "REPLY";
    reply["request_id"] = requestId;
    reply["status"] = "FAILED";
    reply["error"] = std::move(error);
    return reply;
}

std::int32_t LinkJsonSession::requestTimeoutMs() const {
    return session_detail::clampTimeout(requestTimeout.load());
}

void LinkJsonSession::sendRequest(json::object request, const CompletionHandlerType& onReply,
                                  std::int32_t timeoutMs) {
    sendRequestAs(makeRequestId(), std::move(request), onReply, timeoutMs);
}

void LinkJsonSession::sendRequestAs(const std::string& requestId, json::object request,
                                    const CompletionHandlerType& onReply, std::int32_t timeoutMs) {
    if (timeoutMs < 1) {
        timeoutMs = requestTimeoutMs();
    }
    addPendingRequest(requestId, onReply, timeoutMs);
    request["request_id"] = requestId;
    transmit(requestId, session_detail::serialize(request));
}

json::object LinkJsonSession::sendRequest(const json::object& request, std::int32_t timeoutMs) {
    return awaitReply(makeRequestId(), json::object(request), timeoutMs);
}

json::object LinkJsonSession::awaitReply(const std::string& requestId, json::object request,
                                         std::int32_t timeoutMs) {
    if (auto refused = refuseOnCallbackThread("a blocking request")) {
        // Never sent: a download that waits for its frame expects none.
        settleDownloadRequest(requestId, false);
        return makeFailedReply("", errorObjectToJson(*refused));
    }
    // Only the pending handler holds the promise: should it be dropped uncalled, the wait ends with an
    // exception instead of never.
    auto promise = std::make_shared<std::promise<json::object>>();
    auto future = promise->get_future();
    sendRequestAs(
        requestId, std::move(request),
        [promise = std::move(promise)](const json::object& reply) { promise->set_value(reply); }, timeoutMs);
    return future.get();
}

void LinkJsonSession::sendRawRequest(const std::string& requestId, const std::string& text,
                                     const CompletionHandlerType& onReply, std::int32_t timeoutMs) {
    addPendingRequest(requestId, onReply, timeoutMs);
    transmit(requestId, text);
}

void LinkJsonSession::transmit(const std::string& requestId, const std::string& text) {
    json::object failure;
    // The workstation ends the whole connection over a text frame that is not UTF-8 (texts given as bytes
    // may hold anything): only this request fails, and nothing is sent.
    if (!boost::beast::websocket::detail::check_utf8(text.data(), text.size())) {
        failure = errorObjectToJson(session_detail::jsonMalformed("request text is not valid UTF-8"));
    } else {
        bool present = false;
        bool sent = false;
        {
            // Held only for the hand-over: disconnect disposes of the transport under this lock.
            std::shared_lock lock(transportMutex);
            present = transport != nullptr;
            sent = present && transport->send(text);
        }
        if (!present) {
            failure = ErrorFactory::makeJsonError<ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED>();
        } else if (!sent) {
            failure = ErrorFactory::makeJsonError<ErrorCodeEnum::CONNECTION_BROKEN>();
        } else {
            return;
        }
    }
    // Never sent: no reply and no frame will come for it.
    settleDownloadRequest(requestId, false);
    resolvePendingRequest(requestId, makeFailedReply(requestId, std::move(failure)));
}

void LinkJsonSession::addPendingRequest(const std::string& requestId, CompletionHandlerType onReply,
                                        std::int32_t timeoutMs) {
    {
        std::lock_guard lock(pendingRequestsMutex);
        pendingRequests[requestId] = std::move(onReply);
    }
    addRequestTimeout(requestId, timeoutMs);
}

void LinkJsonSession::addRequestTimeout(std::string requestId, std::int32_t timeoutMs) {
    armTimer(
        timeoutMs,
        [this, requestId] {
            resolvePendingRequest(
                requestId, makeFailedReply(
                               requestId, ErrorFactory::makeJsonError<ErrorCodeEnum::OPERATION_TIMED_OUT>()));
        },
        requestId);
}

void LinkJsonSession::resolvePendingRequest(const std::string& requestId, const json::object& reply) {
    CompletionHandlerType handler;
    {
        std::lock_guard lock(pendingRequestsMutex);
        const auto it = pendingRequests.find(requestId);
        if (it == pendingRequests.end()) {
            return;
        }
        handler = std::move(it->second);
        pendingRequests.erase(it);
    }
    cancelRequestTimeout(requestId);
    if (handler) {
        handler(reply);
    }
}

void LinkJsonSession::handleReply(const json::object& reply) {
    const auto it = reply.find("request_id");
    if (it == reply.end() || !it->value().is_string()) {
        return;
    }
    const json::string& id = it->value().get_string();
    const std::string requestId(id.data(), id.size());
    settleDownloadRequest(requestId, wasSuccessful(reply));
    resolvePendingRequest(requestId, reply);
}

bool LinkJsonSession::wasSuccessful(const json::object& reply) {
    const auto it = reply.find("status");
    return it != reply.end() && it->value().is_string() && it->value().get_string() == "SUCCESS";
}

ErrorObject LinkJsonSession::getError(const json::object& reply) {
    const auto it = reply.find("error");
    if (it != reply.end() && it->value().is_object()) {
        return json::value_to<ErrorObject>(it->value());
    }
    return ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, defaultErrorMessage(ErrorCodeEnum::UNKNOWN_ERR));
}

void LinkJsonSession::sendStop(QueueStopModeEnum mode) {
    std::shared_lock lock(transportMutex);
    AbstractLinkLlSession* const current = transport;
    if (current == nullptr) {
        return;
    }
    switch (mode) {
    case QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH:
        current->send(R"({"do":"/stop","queue":"flush"})");
        break;
    case QueueStopModeEnum::QUEUE_STOP_MODE_CONTINUE:
        current->send(R"({"do":"/stop","queue":"continue"})");
        break;
    default:
        current->send(R"({"do":"/stop"})");
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Incoming frames and event handlers

void LinkJsonSession::dispatchIncommingJson(const std::string& text) {
    boost::system::error_code ec;
    json::value value = parseIncomingMessage(text, ec);
    if (ec) {
        std::cerr << "issue parsing incomming json " << ec.what() << std::endl;
        return;
    }
    const json::value* type = value.is_object() ? value.get_object().if_contains("type") : nullptr;
    if (type == nullptr || !type->is_string()) {
        std::cerr << "missing property 'type'" << std::endl;
        return;
    }
    const json::string& name = type->get_string();
    const json::object& message = value.get_object();
    if (name == "EVENT") {
        handleEvent(message);
        return;
    }
    // Replies and job ends go to the threads waiting for them: copied out of the arena, they hold no
    // share of it, and the arena ends on this thread as it began.
    const json::value owned(value, json::storage_ptr());
    if (name == "REPLY") {
        handleReply(owned.get_object());
    } else if (name == "JOB_DONE") {
        handleJobDone(owned.get_object());
    } else {
        std::cout << "received unknown type" << json::serialize(*type) << std::endl;
    }
}

void LinkJsonSession::dispatchIncommingBinary(std::string&& data) {
    std::lock_guard lock(pendingDownloadMutex);
    // Frames come in the order of their requests. An ended download that the workstation accepted owns
    // the next frame whatever its size (its handle may be older than the resource). Of one whose reply has
    // not come, only a frame of the declared size can be told apart: another belongs to a later download,
    // so the earlier one's never comes.
    while (!orphanedFrames.empty()) {
        const DownloadFacts oldest = std::move(orphanedFrames.front());
        orphanedFrames.pop_front();
        if (oldest.reply == DownloadReply::ACCEPTED || oldest.size == 0 || oldest.size == data.size()) {
            if (pendingDownload) {
                pendingDownloadLostFrame = true;
            }
            return;
        }
    }
    if (!pendingDownload || pendingDownloadFacts.reply == DownloadReply::REFUSED) {
        return;
    }
    auto [handler, timer] = takePendingDownload(false);
    cancelTimer(timer);
    (*handler)(std::move(data), std::nullopt);
}

void LinkJsonSession::handleEvent(const json::object& message) {
    const json::value* event = message.if_contains("event");
    if (event == nullptr || !event->is_object()) {
        return;
    }
    const json::object& body = event->get_object();
    const json::value* type = body.if_contains("type");
    if (type == nullptr || !type->is_string()) {
        return;
    }
    const std::optional<EventTypeEnum> eventType = eventTypeFromName(type->get_string());
    if (eventType) {
        callEventHandlers(*eventType, body);
    }
}

// One handler call: begins only while events are delivered and the handler is still registered, and
// tells a clear waiting on another thread when it has returned.
class LinkJsonSession::HandlerCall {
public:
    HandlerCall(LinkJsonSession& session, EventTypeEnum type, const RawEventHandlerPtr& handler)
        : session(session) {
        std::lock_guard lock(session.eventHandlersMutex);
        if (!session.delivering) {
            stop = true;
            return;
        }
        const auto it = session.eventHandlers.find(type);
        if (it == session.eventHandlers.end() || !it->second.contains(handler)) {
            return;
        }
        session.runningHandler = handler.get();
        session.runningThread = std::this_thread::get_id();
        begun = true;
    }
    ~HandlerCall() {
        if (!begun) {
            return;
        }
        bool waited = false;
        {
            std::lock_guard lock(session.eventHandlersMutex);
            session.runningHandler = nullptr;
            waited = session.handlerWaiters > 0;
        }
        if (waited) {
            session.handlerReturned.notify_all();
        }
    }
    HandlerCall(const HandlerCall&) = delete;
    HandlerCall& operator=(const HandlerCall&) = delete;

    bool begun = false;
    // Delivery has stopped: no further handler of this event is called.
    bool stop = false;

private:
    LinkJsonSession& session;
};

void LinkJsonSession::callEventHandlers(EventTypeEnum type, const json::object& object) {
    // Called outside the lock: a handler may change the table or wait for a thread that does, and a clear
    // waits only for the call that is running, not for the events queued behind it.
    std::vector<RawEventHandlerPtr> handlers;
    {
        std::lock_guard lock(eventHandlersMutex);
        const auto it = eventHandlers.find(type);
        if (!delivering || it == eventHandlers.end()) {
            return;
        }
        handlers.assign(it->second.begin(), it->second.end());
    }
    for (const RawEventHandlerPtr& handler : handlers) {
        const HandlerCall call(*this, type, handler);
        if (call.stop) {
            return;
        }
        if (!call.begun) {
            continue;
        }
        // An event one handler cannot read must still reach the others.
        try {
            (*handler)(object);
        } catch (const std::exception& e) {
            std::cerr << "event handler failed, event skipped for it: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "event handler failed, event skipped for it" << std::endl;
        }
    }
}

void LinkJsonSession::awaitEventHandler(const RawEventHandlerPtr& handler) {
    if (!handler) {
        return;
    }
    std::unique_lock lock(eventHandlersMutex);
    const auto running = [&] {
        return runningHandler == handler.get() && runningThread != std::this_thread::get_id();
    };
    if (!running()) {
        return;
    }
    ++handlerWaiters;
    handlerReturned.wait(lock, [&] { return !running(); });
    --handlerWaiters;
}

void LinkJsonSession::stopEventDelivery() {
    std::lock_guard lock(eventHandlersMutex);
    delivering = false;
}

void LinkJsonSession::setEventHandler(EventTypeEnum type, const RawEventHandlerPtr& handler) {
    if (!handler) {
        return;
    }
    std::lock_guard lock(eventHandlersMutex);
    eventHandlers[type].insert(handler);
}

void LinkJsonSession::clearEventHandler(EventTypeEnum type, const RawEventHandlerPtr& handler) {
    {
        std::lock_guard lock(eventHandlersMutex);
        const auto it = eventHandlers.find(type);
        if (it != eventHandlers.end()) {
            it->second.erase(handler);
        }
    }
    awaitEventHandler(handler);
}

void LinkJsonSession::setEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler) {
    if (!handler) {
        return;
    }
    std::lock_guard lock(eventHandlersMutex);
    if (!eventHandlerObjects.insert(handler).second) {
        std::cerr << "event handler already set" << std::endl;
        return;
    }
    // A handler built around an empty callback must never be called.
    RawEventHandlerPtr raw = handler->getRawCallback();
    if (raw && *raw) {
        eventHandlers[handler->getType()].insert(std::move(raw));
    }
}

void LinkJsonSession::clearEventHandler(const std::shared_ptr<VarnelLinkEventHandler>& handler,
                                        bool awaitRunningCall) {
    if (!handler) {
        return;
    }
    RawEventHandlerPtr raw = handler->getRawCallback();
    {
        std::lock_guard lock(eventHandlersMutex);
        eventHandlerObjects.erase(handler);
        const auto it = eventHandlers.find(handler->getType());
        if (it != eventHandlers.end()) {
            it->second.erase(raw);
        }
    }
    if (awaitRunningCall) {
        awaitEventHandler(raw);
    }
}

void LinkJsonSession::setPendingDownload(std::shared_ptr<DownloadHandler>& download,
                                         std::uint64_t expectedSize, std::string requestId) {
    // A large resource on a slow link takes its time: the limit grows by a second per 250 kB.
    const std::uint64_t extraMs =
        std::min<std::uint64_t>(expectedSize / 250, std::numeric_limits<std::int32_t>::max());
    const std::uint64_t timer =
        armTimer(downloadTimeout.load() + static_cast<std::int64_t>(extraMs), [this, download] {
            std::lock_guard lock(pendingDownloadMutex);
            if (pendingDownload != download || !pendingDownload) {
                return;
            }
            takePendingDownload(true);
            (*download)(std::string(), ErrorObject(ErrorCodeEnum::OPERATION_TIMED_OUT,
                                                   defaultErrorMessage(ErrorCodeEnum::OPERATION_TIMED_OUT)));
        });
    std::uint64_t replacedTimer = 0;
    {
        std::lock_guard lock(pendingDownloadMutex);
        // A replaced download is never called and expects nothing.
        replacedTimer = takePendingDownload(false).second;
        pendingDownload = download;
        pendingDownloadFacts = DownloadFacts{std::move(requestId), expectedSize, DownloadReply::AWAITED};
        pendingDownloadTimer = timer;
    }
    cancelTimer(replacedTimer);
    std::shared_lock lock(transportMutex);
    if (transport != nullptr) {
        transport->expectBinaryMessage(static_cast<std::size_t>(
            std::min<std::uint64_t>(expectedSize, std::numeric_limits<std::size_t>::max())));
    }
}

void LinkJsonSession::deletePendingDownload() {
    std::uint64_t timer = 0;
    {
        std::lock_guard lock(pendingDownloadMutex);
        timer = takePendingDownload(true).second;
    }
    cancelTimer(timer);
}

std::pair<std::shared_ptr<LinkJsonSession::DownloadHandler>, std::uint64_t>
LinkJsonSession::takePendingDownload(bool frameMayCome) {
    if (!pendingDownload) {
        return {};
    }
    // A download accepted in time whose wait saw a frame go to an earlier one is not expected again:
    // that frame may have been its own, and a frame that never comes must not cost every later download.
    const bool settled = pendingDownloadFacts.reply == DownloadReply::REFUSED ||
                         (pendingDownloadFacts.reply == DownloadReply::ACCEPTED && pendingDownloadLostFrame);
    if (frameMayCome && !settled) {
        orphanedFrames.push_back(std::move(pendingDownloadFacts));
    }
    std::pair<std::shared_ptr<DownloadHandler>, std::uint64_t> taken{std::move(pendingDownload),
                                                                     pendingDownloadTimer};
    pendingDownload.reset();
    pendingDownloadFacts = DownloadFacts();
    pendingDownloadTimer = 0;
    pendingDownloadLostFrame = false;
    return taken;
}

void LinkJsonSession::settleDownloadRequest(const std::string& requestId, bool accepted) {
    if (requestId.empty()) {
        return;
    }
    std::lock_guard lock(pendingDownloadMutex);
    if (pendingDownload && pendingDownloadFacts.requestId == requestId) {
        pendingDownloadFacts.reply = accepted ? DownloadReply::ACCEPTED : DownloadReply::REFUSED;
        return;
    }
    const auto it = std::find_if(orphanedFrames.begin(), orphanedFrames.end(),
                                 [&](const DownloadFacts& facts) { return facts.requestId == requestId; });
    if (it == orphanedFrames.end()) {
        return;
    }
    if (accepted) {
        // Accepted late: its frame follows.
        it->reply = DownloadReply::ACCEPTED;
    } else {
        // Refused late: its frame never comes.
        orphanedFrames.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Connection lifecycle

bool LinkJsonSession::isOwnCallbackThread() const {
    return callbackOwner == this;
}

bool LinkJsonSession::isLibraryCallbackThread() {
    return callbackOwner != nullptr;
}

std::optional<ErrorObject> LinkJsonSession::refuseOnCallbackThread(std::string_view operation) {
    if (!isLibraryCallbackThread()) {
        return std::nullopt;
    }
    return callbackThreadError(operation, "of the library");
}

std::future<ErrorObject> LinkJsonSession::asyncConnect() {
    const auto ready = [](ErrorObject error) {
        std::promise<ErrorObject> promise;
        promise.set_value(std::move(error));
        return promise.get_future();
    };
    if (isOwnCallbackThread()) {
        return ready(callbackThreadError("connect"));
    }
    std::lock_guard lifecycle(lifecycleMutex);
    if (transport != nullptr) {
        if (transport->getConnectionStatus() == VarnelLinkConnectionStatusEnum::CONNECTED) {
            return ready(ErrorObject(ErrorCodeEnum::ALREADY_CONNECTED,
                                     defaultErrorMessage(ErrorCodeEnum::ALREADY_CONNECTED)));
        }
        endConnection();
    }
    {
        std::lock_guard lock(eventHandlersMutex);
        delivering = true;
    }
    {
        std::unique_lock lock(transportMutex);
        transport = factory->createSession();
    }
    if (transport == nullptr) {
        return ready(ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                                 defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION),
                                 "Unable to create connection object"));
    }
    transport->setReceiveHandler([this](std::string&& text) {
        CallbackScope scope(this);
        dispatchIncommingJson(text);
    });
    transport->setReceiveBinaryHandler([this](std::string&& data) {
        CallbackScope scope(this);
        dispatchIncommingBinary(std::move(data));
    });
    transport->setConnectionStatusCallback([this](VarnelLinkConnectionStatusEnum status) {
        CallbackScope scope(this);
        updateConnectionStatus(status);
    });
    transport->connectionTimeout =
        std::chrono::milliseconds(session_detail::clampDuration(connectionTimeout.load()));
    if (AbstractLinkLlSslImpl* ssl = transport->getSsl()) {
        ssl->setTlsConfiguration(tlsConfiguration);
    }
    AbstractLinkLlSession* const attempt = transport;
    // Started here rather than on the worker, so that a disconnect right after this returns finds the
    // attempt running and cancels it.
    auto transportResult =
        std::make_shared<std::future<VarnelLinkServiceStatusEnum>>(attempt->asyncConnect());
    auto finish = [this, attempt, transportResult] {
        VarnelLinkServiceStatusEnum status = VarnelLinkServiceStatusEnum::SERVICE_CONNECT_FAILED;
        try {
            status = transportResult->get();
        } catch (const std::future_error&) {
            // Abandoned by a disconnect before it had an outcome: a connection that failed.
        }
        if (AbstractLinkLlSslImpl* ssl = attempt->getSsl()) {
            tlsVerificationResult = ssl->getLastVerifictionResult();
        }
        switch (status) {
        case VarnelLinkServiceStatusEnum::SERVICE_RUNNING:
            startWatchdog();
            return ErrorObject();
        case VarnelLinkServiceStatusEnum::SERVICE_DNS_ERROR:
            return ErrorObject(ErrorCodeEnum::CONNECTION_DNS_ERROR,
                               defaultErrorMessage(ErrorCodeEnum::CONNECTION_DNS_ERROR),
                               attempt->host + ":" + attempt->port);
        case VarnelLinkServiceStatusEnum::SERVICE_CONNECT_FAILED:
            return ErrorObject(ErrorCodeEnum::CONNECTION_FAILED,
                               defaultErrorMessage(ErrorCodeEnum::CONNECTION_FAILED));
        case VarnelLinkServiceStatusEnum::SERVICE_TLS_SETUP_FAILED:
            return ErrorObject(ErrorCodeEnum::TLS_SETUP_FAILED,
                               defaultErrorMessage(ErrorCodeEnum::TLS_SETUP_FAILED));
        case VarnelLinkServiceStatusEnum::SERVICE_TLS_HANDSHAKE_FAILED:
            return ErrorObject(ErrorCodeEnum::TLS_HANDSHAKE_FAILED,
                               defaultErrorMessage(ErrorCodeEnum::TLS_HANDSHAKE_FAILED));
        case VarnelLinkServiceStatusEnum::SERVICE_WEBSOCKET_HANDSHAKE_FAILED:
            return ErrorObject(ErrorCodeEnum::FAILED_TO_ESTABLISH_WEBSOCKET_CONNECTION,
                               defaultErrorMessage(ErrorCodeEnum::FAILED_TO_ESTABLISH_WEBSOCKET_CONNECTION));
        case VarnelLinkServiceStatusEnum::SERVICE_UNAUTHORIZED:
            return ErrorObject(ErrorCodeEnum::UNAUTHORIZED, defaultErrorMessage(ErrorCodeEnum::UNAUTHORIZED));
        case VarnelLinkServiceStatusEnum::SERVICE_PROTOCOL_VERSION_MISMATCH:
            return ErrorObject(ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH,
                               defaultErrorMessage(ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH));
        default:
            return ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, defaultErrorMessage(ErrorCodeEnum::UNKNOWN_ERR));
        }
    };
    // The caller's future is apart from the worker's, so that disconnect can wait for the worker (which
    // uses the transport) whatever the caller does with its future.
    auto outcome = std::make_shared<std::promise<ErrorObject>>();
    std::future<ErrorObject> result = outcome->get_future();
    connectWorker = std::async(std::launch::async, [outcome, finish = std::move(finish)] {
        try {
            outcome->set_value(finish());
        } catch (...) {
            outcome->set_exception(std::current_exception());
        }
    });
    return result;
}

ErrorObject LinkJsonSession::connect() {
    return asyncConnect().get();
}

ErrorObject LinkJsonSession::disconnect() {
    if (isOwnCallbackThread()) {
        return callbackThreadError("disconnect");
    }
    std::lock_guard lifecycle(lifecycleMutex);
    endConnection();
    return ErrorObject();
}

void LinkJsonSession::endConnection() {
    // What the transport still hands on (frames read before the close) reaches no handler.
    stopEventDelivery();
    if (transport != nullptr) {
        transport->disconnect();
        // An attempt still running ends with the disconnect above; it must be over before the watchdog
        // stops (a successful attempt starts it) and before the transport goes (the attempt uses it).
        if (connectWorker.valid()) {
            connectWorker.wait();
        }
    }
    stopWatchdog();
    if (transport != nullptr) {
        {
            // Other threads may be handing requests to it right now.
            std::unique_lock lock(transportMutex);
            factory->disposeSession(transport);
            transport = nullptr;
        }
        std::lock_guard lock(protocolVersionMutex);
        deviceProtocolVersion.reset();
    }
    // The transport reports the loss itself; this only catches what a silent one would leave waiting.
    cancelAllPendingOperations(CancellationReason::CONNECTION_CLOSED);
}

VarnelLinkConnectionStatusEnum LinkJsonSession::getConnectionStatus() const {
    std::shared_lock lock(transportMutex);
    AbstractLinkLlSession* const current = transport;
    return current == nullptr ? VarnelLinkConnectionStatusEnum::DISCONNECTED : current->getConnectionStatus();
}

void LinkJsonSession::setConnectionStatusCallback(
    const std::function<void(VarnelLinkConnectionStatusEnum)>& callback) {
    std::lock_guard lock(statusCallbackMutex);
    connectionStatusCallback = callback;
}

void LinkJsonSession::updateConnectionStatus(VarnelLinkConnectionStatusEnum status) {
    if (status == VarnelLinkConnectionStatusEnum::DISCONNECTED) {
        cancelAllPendingOperations(CancellationReason::CONNECTION_CLOSED);
    }
    std::function<void(VarnelLinkConnectionStatusEnum)> callback;
    {
        std::lock_guard lock(statusCallbackMutex);
        callback = connectionStatusCallback;
    }
    if (callback) {
        callback(status);
    }
}

void LinkJsonSession::setRequestTimeout(std::chrono::milliseconds timeout) {
    requestTimeout = timeout.count();
}

void LinkJsonSession::setConnectionTimeout(std::chrono::milliseconds timeout) {
    connectionTimeout = timeout.count();
}

bool LinkJsonSession::isIpAddress(const std::string& text) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::uint64_t LinkJsonSession::armTimer(std::int64_t timeoutMs, std::function<void()> onExpiry,
                                        std::string requestId) {
    const std::chrono::milliseconds duration(session_detail::clampDuration(timeoutMs));
    std::uint64_t id = 0;
    std::uint64_t replaced = 0;
    bool running = false;
    {
        std::lock_guard lock(watchdog->mutex);
        id = ++watchdog->lastId;
        if (!requestId.empty()) {
            auto [it, inserted] = watchdog->requestTimeouts.try_emplace(requestId, id);
            if (!inserted) {
                replaced = std::exchange(it->second, id);
            }
        }
        watchdog->timeouts.emplace(
            id, Watchdog::Timeout{std::move(onExpiry), duration, std::move(requestId), {}});
        running = watchdog->running;
    }
    cancelTimer(replaced);
    if (running) {
        asio::post(watchdog->context, [this, id] { startTimer(id); });
    }
    return id;
}

void LinkJsonSession::startTimer(std::uint64_t id) {
    std::lock_guard lock(watchdog->mutex);
    const auto it = watchdog->timeouts.find(id);
    if (it == watchdog->timeouts.end() || it->second.timer || !watchdog->running) {
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(watchdog->context);
    timer->expires_after(it->second.duration);
    it->second.timer = timer;
    ++watchdog->waitingTimers;
    timer->async_wait([this, id, timer](const boost::system::error_code& ec) {
        std::map<std::uint64_t, Watchdog::Timeout>::node_type expired;
        {
            std::lock_guard lock(watchdog->mutex);
            --watchdog->waitingTimers;
            if (ec) {
                return;
            }
            expired = watchdog->take(id);
        }
        // Not held any more: ended with what it guarded.
        if (expired) {
            expired.mapped().onExpiry();
        }
    });
}

void LinkJsonSession::cancelTimer(std::uint64_t id) {
    if (id == 0) {
        return;
    }
    std::map<std::uint64_t, Watchdog::Timeout>::node_type ended;
    {
        std::lock_guard lock(watchdog->mutex);
        ended = watchdog->take(id);
    }
    if (!ended) {
        return;
    }
    // A started timer is cancelled on its own thread; its wait then ends and releases it.
    if (std::shared_ptr<asio::steady_timer> timer = ended.mapped().timer) {
        asio::post(watchdog->context, [timer = std::move(timer)] { timer->cancel(); });
    }
}

void LinkJsonSession::cancelRequestTimeout(const std::string& requestId) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(watchdog->mutex);
        const auto it = watchdog->requestTimeouts.find(requestId);
        if (it == watchdog->requestTimeouts.end()) {
            return;
        }
        id = it->second;
    }
    cancelTimer(id);
}

std::size_t LinkJsonSession::timeoutsHeld() const {
    std::lock_guard lock(watchdog->mutex);
    return watchdog->timeouts.size() + watchdog->waitingTimers;
}

void LinkJsonSession::startWatchdog() {
    if (watchdog->thread.joinable()) {
        return;
    }
    watchdog->workGuard.emplace(asio::make_work_guard(watchdog->context));
    watchdog->context.restart();
    {
        // Time-outs armed while the loop was stopped start now.
        std::lock_guard lock(watchdog->mutex);
        watchdog->running = true;
        for (const auto& [id, timeout] : watchdog->timeouts) {
            asio::post(watchdog->context, [this, id] { startTimer(id); });
        }
    }
    watchdog->thread = std::thread([this] {
        CallbackScope scope(this);
        for (;;) {
            try {
                watchdog->context.run();
                return;
            } catch (...) {
                // A throwing handler must not end the thread that runs every other time-out.
            }
        }
    });
}

void LinkJsonSession::stopWatchdog() {
    if (!watchdog->thread.joinable()) {
        return;
    }
    // Every time-out ends without effect.
    std::map<std::uint64_t, Watchdog::Timeout> ended;
    std::vector<std::shared_ptr<asio::steady_timer>> started;
    {
        std::lock_guard lock(watchdog->mutex);
        watchdog->running = false;
        ended.swap(watchdog->timeouts);
        watchdog->requestTimeouts.clear();
    }
    for (auto& entry : ended) {
        if (entry.second.timer) {
            started.push_back(std::move(entry.second.timer));
        }
    }
    // Posted while the guard still holds the loop, so it runs in this loop and not in the next one.
    asio::post(watchdog->context, [started = std::move(started)] {
        for (const auto& timer : started) {
            timer->cancel();
        }
    });
    watchdog->workGuard.reset();
    watchdog->thread.join();
    watchdog->thread = std::thread();
}

void LinkJsonSession::addPendingOperation(std::shared_ptr<PendingOperation>& operation) {
    std::lock_guard lock(pendingOperationsMutex);
    pendingOperations.insert(operation);
}

void LinkJsonSession::deletePendingOperation(std::shared_ptr<PendingOperation>& operation) {
    std::lock_guard lock(pendingOperationsMutex);
    pendingOperations.erase(operation);
}

void LinkJsonSession::cancelPendingOperations() {
    cancelAllPendingOperations(CancellationReason::MANUAL_STOP);
}

void LinkJsonSession::cancelAllPendingOperations(CancellationReason reason) {
    // What is pending now is taken out under each table's lock and failed after the locks are released,
    // so a handler may start the next request or job; what the handlers start is not cancelled.
    std::map<std::string, CompletionHandlerType> requests;
    std::set<std::string> jobIds;
    std::set<std::shared_ptr<PendingOperation>> operations;
    std::shared_ptr<DownloadHandler> download;
    {
        std::lock_guard lock(pendingRequestsMutex);
        requests.swap(pendingRequests);
    }
    {
        std::lock_guard lock(pendingJobsMutex);
        for (const auto& entry : pendingJobs) {
            jobIds.insert(entry.first);
        }
    }
    {
        std::lock_guard lock(pendingOperationsMutex);
        operations.swap(pendingOperations);
    }

    for (auto& [requestId, handler] : requests) {
        cancelRequestTimeout(requestId);
        if (handler) {
            handler(makeFailedReply(requestId, cancellationErrorJson(reason)));
        }
    }

    // Jobs whose start was pending have been ended by their start reply handler above.
    std::map<std::string, PendingJob> jobs;
    {
        std::lock_guard lock(pendingJobsMutex);
        for (const std::string& requestId : jobIds) {
            const auto it = pendingJobs.find(requestId);
            if (it != pendingJobs.end()) {
                jobs.insert(pendingJobs.extract(it));
            }
        }
    }
    for (auto& [requestId, pending] : jobs) {
        if (!pending.callback) {
            continue;
        }
        json::object jobInfo;
        jobInfo["job_id"] =
            pending.job != nullptr ? session_detail::lastJobId(*pending.job) : std::string("void");
        jobInfo["status"] = JOB_STATUS_FAILED;
        jobInfo["status_detail"] = reason == CancellationReason::MANUAL_STOP
                                       ? JOB_STATUS_DETAIL_STOPPED_BY_USER
                                       : JOB_STATUS_DETAIL_CONNECTION_LOSS;
        jobInfo["error"] = cancellationErrorJson(reason);
        json::object message;
        message["type"] = "JOB_DONE";
        message["error"] = cancellationErrorJson(reason);
        message["request_id"] = requestId;
        message["job_info"] = std::move(jobInfo);
        pending.callback(message);
    }

    for (const auto& operation : operations) {
        if (operation && *operation) {
            (*operation)(reason);
        }
    }

    // The download handler only hands its result to the waiting caller; it runs under its slot's lock.
    std::lock_guard lock(pendingDownloadMutex);
    const bool closed = reason == CancellationReason::CONNECTION_CLOSED;
    if (closed) {
        // Frames of a closed connection never come.
        orphanedFrames.clear();
    }
    auto [handler, timer] = takePendingDownload(!closed);
    if (handler) {
        cancelTimer(timer);
        (*handler)(std::string(), cancellationError(reason));
    }
}
