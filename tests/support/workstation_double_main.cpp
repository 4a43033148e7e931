// workstation-double: the test workstation as a process, for the Python tests and the example.
// Starts its servers on 127.0.0.1, prints one line
//   PORT <ws-port> HTTP <http-port> [TLS <tls-port> CA <ca-file>] [UDP <discovery-port>]
// and runs until its standard input closes or the time limit passes.
//   --tls               also start a TLS WebSocket server (certificates made at start, CA file printed)
//   --discovery         also start the UDP discovery responder (answers with the plain port)
//   --time-limit <s>    seconds before it stops by itself (default 300)
//   --scripted-jobs     "reenumerate_hardware" jobs also send a job log message and DC live data, and
//                       store a DC result
//   --streaming-jobs    "reenumerate_hardware" jobs stream DC rows (two events a millisecond) until they
//                       are stopped ("/stop"), the double stops or 20 s pass
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/calibrationscripts.h"
#include "support/controlscripts.h"
#include "support/discoveryresponder.h"
#include "support/httpidserver.h"
#include "support/jsonworkstation.h"
#include "support/measurementscripts.h"
#include "support/processlifetime.h"
#include "support/testpki.h"
#include "support/workstationdouble.h"

namespace {

// The protocol the double speaks on its WebSocket servers; this is the one place to plug it in.
// The HTTP identity server keeps its own default answer.
std::unique_ptr<JsonWorkstation> attachProtocol(WorkstationDouble& server, HttpIdServer& http) {
    (void)http;
    auto protocol = std::make_unique<JsonWorkstation>(server);
    installMeasurementScripts(*protocol);
    installControlScripts(*protocol);
    installCalibrationScripts(*protocol);
    return protocol;
}

// Lets tests without a technique job class see every kind of job event.
JobScript scriptedJob() {
    JobScript script;
    script.run = [](JobRun& run) {
        const boost::json::object header{
            {"measurement_type", "scripted"},
            {"measurement_type_short", "scr"},
            {"columns", boost::json::object{{"dimensions", boost::json::array{"time", "voltage"}},
                                            {"units", boost::json::array{"s", "V"}},
                                            {"urns", boost::json::array{"", ""}}}}};
        run.sendLog("WARNING", "scripted job running");
        run.sendLiveDataHeader(header);
        run.sendLiveDataRows({{0.0, 1.5}, {0.5, 2.5}});
        run.sendLiveDataFinished();
        run.storeDcResult(header, {{0.0, 0.5}, {1.5, 2.5}});
    };
    return script;
}

// A job whose live data come faster than a slow callback takes them, for backlogs on the client.
JobScript streamingJob() {
    JobScript script;
    script.run = [](JobRun& run) {
        run.sendLiveDataHeader(boost::json::object{
            {"measurement_type", "streaming"},
            {"measurement_type_short", "str"},
            {"columns", boost::json::object{{"dimensions", boost::json::array{"time", "voltage"}},
                                            {"units", boost::json::array{"s", "V"}},
                                            {"urns", boost::json::array{"", ""}}}}});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        double time = 0.0;
        while (std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < 2; ++i, time += 0.0005)
                run.sendLiveDataRows({{time, 1.0}});
            const auto tick = std::chrono::steady_clock::now();
            // Returns early only when the job is stopped or released, or the double stops.
            run.waitForRelease(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() - tick < std::chrono::milliseconds(1))
                break;
        }
        run.sendLiveDataFinished();
    };
    return script;
}

} // namespace

int main(int argc, char** argv) {
    bool withTls = false;
    bool withDiscovery = false;
    bool scriptedJobs = false;
    bool streamingJobs = false;
    long timeLimit = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tls") {
            withTls = true;
        } else if (arg == "--discovery") {
            withDiscovery = true;
        } else if (arg == "--scripted-jobs") {
            scriptedJobs = true;
        } else if (arg == "--streaming-jobs") {
            streamingJobs = true;
        } else if (arg == "--time-limit" && i + 1 < argc) {
            timeLimit = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::cerr
                << "usage: workstation-double [--tls] [--discovery] [--scripted-jobs] [--streaming-jobs] "
                   "[--time-limit <seconds>]\n";
            return 2;
        }
    }
    if (timeLimit <= 0)
        timeLimit = 300;

    try {
        std::unique_ptr<TestPki> pki;
        HttpIdServer http;
        std::vector<std::unique_ptr<WorkstationDouble>> servers;
        servers.push_back(std::make_unique<WorkstationDouble>());
        if (withTls) {
            pki = std::make_unique<TestPki>();
            servers.push_back(std::make_unique<WorkstationDouble>(
                WorkstationDoubleOptions{true, pki->leaf.chainPem, pki->leaf.keyPem}));
        }
        std::vector<std::unique_ptr<JsonWorkstation>> protocols;
        for (auto& server : servers) {
            protocols.push_back(attachProtocol(*server, http));
            if (scriptedJobs)
                protocols.back()->setJobScript("reenumerate_hardware", scriptedJob());
            if (streamingJobs)
                protocols.back()->setJobScript("reenumerate_hardware", streamingJob());
            server->start();
        }
        http.start();
        std::unique_ptr<DiscoveryResponder> discovery;
        if (withDiscovery) {
            discovery = std::make_unique<DiscoveryResponder>();
            discovery->setAnswers({DiscoveryResponder::answerFor(servers.front()->port())});
            discovery->start();
        }

        std::cout << "PORT " << servers.front()->port() << " HTTP " << http.port();
        if (withTls)
            std::cout << " TLS " << servers.back()->port() << " CA " << pki->rootCa.certFile;
        if (discovery)
            std::cout << " UDP " << discovery->port();
        std::cout << std::endl;

        waitForStdinCloseOrDeadline(std::chrono::seconds(timeLimit));
        if (discovery)
            discovery->stop();
        http.stop();
        for (auto& server : servers)
            server->stop();
        protocols.clear();
    } catch (const std::exception& e) {
        std::cerr << "workstation-double: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
