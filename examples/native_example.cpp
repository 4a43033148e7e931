// A first native program with varnel_link: connect to a workstation, show what it is, what it does and
// which jobs it knows, and disconnect.
//
//   native_example <host> [port]
//
// Starts nothing itself; point it at a workstation (or the workstation double) that is already running.

#include "varnel_link_json/varnellink.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int fail(const char* step, const ErrorObject& error) {
    std::cerr << step << " failed: " << error.getMessageFormatted() << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: native_example <host> [port]" << std::endl;
        return 2;
    }
    const std::string host = argv[1];
    const std::string port = argc == 3 ? argv[2] : "1994";

    VarnelLink link(host, port);
    std::cout << "varnel_link " << VarnelLink::getLibraryVersion() << ", protocol "
              << VarnelLink::getSupportedProtocolVersion() << std::endl;

    if (const ErrorObject error = link.connect(); !error.isNone()) {
        return fail("connect", error);
    }

    const auto info = link.getWorkstationInfo();
    if (!info) {
        return fail("workstation information", info.error());
    }
    std::cout << "workstation: " << info->model_name << " " << info->serial_number << " ("
              << info->system_name << "), firmware " << info->firmware_version << ", protocol "
              << info->protocol_version << std::endl;

    const auto status = link.getWorkstationStatus();
    if (!status) {
        return fail("status", status.error());
    }
    std::cout << "status: " << (status->busy ? "busy" : "idle") << ", uptime " << status->uptime
              << ", last DC calibration " << status->last_dc_calibration << std::endl;

    const auto jobs = link.getJobInfoList(false);
    if (!jobs) {
        return fail("job list", jobs.error());
    }
    std::cout << "jobs: " << jobs->size() << std::endl;
    for (const JobInfo& job : *jobs) {
        std::cout << "  " << job.job_id << " " << job.type << " " << job.getStatusString() << " "
                  << job.getStatusDetailString() << std::endl;
    }

    link.disconnect();
    std::cout << "disconnected" << std::endl;
    return EXIT_SUCCESS;
}
