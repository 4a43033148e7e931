// Incoming WebSocket text messages through the session's own receive path, with a DC job and an
// impedance job started and a query waiting for its reply, and a user handler for every event type. One
// input is up to 16 messages separated by NUL bytes; "@J0", "@J1" and "@R0" in a message stand for the
// request identifiers of the DC job start, the impedance job start and the query, which are random.
#include "fuzzsupport.h"

#include "json_common/configuration/device/workstation_info_json.h"
#include "json_common/configuration/settingsset_json.h"
#include "json_common/logging/errorobject_json.h"
#include "json_common/resources/resourceinfo_json.h"
#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/jobs/ac/jobs/eisjob.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/dc/jobs/cvjob.h"
#include "varnel_link_json/link_json_session.h"
#include "varnel_link_json/link_ll_session.h"
#include "varnel_link_json/websocketconnectioninfo.h"
#include "varnel_link_json/workstationstatus.h"

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>

#include <exception>
#include <mutex>

namespace json = boost::json;

namespace {

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;
using EisGenerateJob = AcMeasurementJob<EisParametersGenerate, &JobNames::EIS_GENERATE_JOB_NAME>;

// A transport that is connected at once, keeps the identifiers of what the session sends and hands
// incoming messages to the session's receive handler as the real transport's read loop does.
class LoopbackTransport final : public AbstractLinkLlSession {
public:
    std::future<VarnelLinkServiceStatusEnum> asyncConnect() override {
        std::promise<VarnelLinkServiceStatusEnum> promise;
        promise.set_value(connect());
        return promise.get_future();
    }
    VarnelLinkServiceStatusEnum connect() override {
        status = VarnelLinkConnectionStatusEnum::CONNECTED;
        return VarnelLinkServiceStatusEnum::SERVICE_RUNNING;
    }
    void disconnect() override { status = VarnelLinkConnectionStatusEnum::DISCONNECTED; }
    bool send(std::string_view text) override {
        const json::value request = json::parse(text);
        std::lock_guard lock(mutex);
        sentIds.emplace_back(request.at("request_id").as_string());
        return true;
    }
    void setReceiveHandler(const ReceiveHandler& callback) override { receive = callback; }
    void setReceiveBinaryHandler(const ReceiveBinaryHandler&) override {}
    VarnelLinkConnectionStatusEnum getConnectionStatus() const override { return status; }
    void setConnectionStatusCallback(const ConnectionStatusCallback&) override {}
    AbstractLinkLlSslImpl* getSsl() override { return nullptr; }

    // A failing handler costs its message, as on the real read loop. With VARNEL_FUZZ_REPORT_THROWS set,
    // such a message is reported instead, to find what escapes the session's own handling.
    void deliver(std::string message) {
        try {
            receive(std::move(message));
        } catch (const std::exception& e) {
            if (std::getenv("VARNEL_FUZZ_REPORT_THROWS") != nullptr) {
                std::fprintf(stderr, "message handler threw: %s\n", e.what());
                std::abort();
            }
        }
    }
    std::vector<std::string> takeSentIds() {
        std::lock_guard lock(mutex);
        return std::exchange(sentIds, {});
    }

private:
    std::atomic<VarnelLinkConnectionStatusEnum> status{VarnelLinkConnectionStatusEnum::DISCONNECTED};
    ReceiveHandler receive;
    std::mutex mutex;
    std::vector<std::string> sentIds;
};

class LoopbackFactory final : public LinkLlSessionAbstractFactory {
public:
    AbstractLinkLlSession* createSession() override { return transport = new LoopbackTransport; }
    void disposeSession(AbstractLinkLlSession* session) override { delete session; }
    LoopbackTransport* transport = nullptr;
};

// What a program does with a reply to one of its queries: every reader of reply contents.
void readQueryReply(const json::object& reply) {
    (void)LinkJsonSession::wasSuccessful(reply);
    (void)LinkJsonSession::getError(reply);
    SettingsSet settings;
    settings["a"] = std::int64_t{1};
    settings["b"] = std::string("text");
    LinkJsonSession::updateSettingsVector(reply, settings);
    const auto read = [&](auto tag, std::string_view key) {
        using T = typename decltype(tag)::type;
        if (const json::value* member = reply.if_contains(key)) {
            try {
                (void)json::value_to<T>(*member);
            } catch (const boost::system::system_error&) {
            }
        }
    };
    read(std::type_identity<WorkstationInfo>{}, "workstation");
    read(std::type_identity<WorkstationStatus>{}, "workstation_status");
    read(std::type_identity<ResourceInfo>{}, "resource");
    read(std::type_identity<WebsocketConnectionInfo>{}, "connection");
    if (const json::value* jobs = reply.if_contains("jobs"); jobs != nullptr && jobs->is_array()) {
        for (const json::value& job : jobs->get_array()) {
            try {
                (void)jobInfoFromJson(job);
            } catch (const boost::system::system_error&) {
            }
        }
    }
}

struct Harness {
    LoopbackFactory* factory = new LoopbackFactory;
    LinkJsonSession session{factory};
    std::vector<std::shared_ptr<VarnelLinkEventHandler>> handlers;

    Harness() {
        // Long enough that no request times out within one input; expired ones find nothing.
        session.setRequestTimeout(std::chrono::milliseconds(2000));
        if (!session.connect().isNone()) {
            std::abort();
        }
        handlers = {
            VarnelLinkEventHandler::makeJobStatusUpdateEventHandler([](JobStatusEnum, const JobInfo&) {}),
            VarnelLinkEventHandler::makeJobLogMessageEventHandler(
                [](const std::string&, LogSeverityEnum, const std::string&, const std::string&) {}),
            VarnelLinkEventHandler::makeLogMessageEventHandler(
                [](LogSeverityEnum, const std::string&, const std::string&) {}),
            VarnelLinkEventHandler::makeJobDoneEventHandler(
                [](const JobInfo& info) { (void)info.getStatusString(); }),
            VarnelLinkEventHandler::makeLiveDataHeaderEventHandler(
                [](const LiveDataHeader&, const JobInfo&) {}),
            VarnelLinkEventHandler::makeLiveDataHeaderEisEventHandler(
                [](const LiveDataHeaderEis&, const JobInfo&) {}),
            VarnelLinkEventHandler::makeLiveDataRowsEventHandler(
                [](const std::vector<std::vector<double>>&) {}),
            VarnelLinkEventHandler::makeLiveDataRowEisEventHandler([](const LiveDataRowEis&) {}),
            VarnelLinkEventHandler::makeLiveDataWaveEventHandler([](const LiveDataWavesEis&) {}),
            VarnelLinkEventHandler::makeLiveDataFinishedEventHandler([](const JobInfo&) {}),
        };
        for (const auto& handler : handlers) {
            session.setEventHandler(handler);
        }
    }
};

Harness& harness() {
    // Never destroyed: the session's watchdog thread must not outlive it at exit.
    static Harness* instance = new Harness;
    return *instance;
}

void replaceAll(std::string& text, std::string_view token, const std::string& by) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size())) {
        text.replace(at, token.size(), by);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLibraryDiagnostics();
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    LoopbackTransport& transport = *h.factory->transport;

    std::size_t dcRows = 0;
    CvJob dcJob(CvParameters{0.0, 1.0, -1.0, 0.0, 0.1, 25.0, 1.0, true, 0.01, false, 0.01, -0.01, 0.0, 0.0},
                DcLiveDataCallbackList{[&dcRows](const DcLiveDataMessage& m) {
                    dcRows += m.rows.size();
                }});
    std::size_t acMessages = 0;
    EisGenerateJob acJob(
        EisParametersGenerate{0.0, 1.0, 1e5, 1e3, 10, 5, 0.5, 2, 1.0, 20, 0.01, std::nullopt},
        AcLiveDataCallback([&acMessages](const AcLiveDataMessage&) { ++acMessages; }));
    // As a program would after an asynchronous run: read the job's outcome from the final message.
    const auto finish = [](AbstractMeasurementJob& job) {
        return [&job](const json::object& message) {
            try {
                job.processJobResult(message);
            } catch (const std::exception&) {
            }
        };
    };
    h.session.doJobAsync(dcJob, finish(dcJob));
    h.session.doJobAsync(acJob, finish(acJob));
    h.session.sendRequest(json::object{{"do", "/status"}}, readQueryReply, -1);
    const std::vector<std::string> ids = transport.takeSentIds();
    if (ids.size() != 3) {
        std::abort();
    }

    for (std::string& message : fuzz_support::splitMessages(fuzz_support::asText(data, size), 16)) {
        replaceAll(message, "@J0", ids[0]);
        replaceAll(message, "@J1", ids[1]);
        replaceAll(message, "@R0", ids[2]);
        transport.deliver(std::move(message));
    }

    // Whatever is still pending ends here, as a lost connection would end it, so that nothing refers to
    // this input's jobs afterwards.
    const json::object lost = LinkJsonSession::makeFailedReply(
        "", ErrorFactory::makeJsonError<ErrorCodeEnum::CONNECTION_WAS_CLOSED>());
    for (const std::string& id : ids) {
        h.session.resolvePendingRequest(id, lost);
        json::object done{{"type", "JOB_DONE"}, {"request_id", id}};
        h.session.resolvePendingJob(id, done);
    }
    return 0;
}
