// Switches a potentiostat on, reads its state and the workstation's hardware information, and switches
// it off again.
//
//   control_example <host> [port] [potentiostat]
//
// The potentiostat defaults to the main one, "MAIN:1:POT". Starts nothing itself; point it at a
// workstation (or the workstation double) that is already running. A cell must be connected.
#include "varnel_link_json/jobs/control/jobs/get_hardware_info/get_hardware_infojob.h"
#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"
#include "varnel_link_json/jobs/control/jobs/switch_off/switch_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"
#include "varnel_link_json/varnellink.h"

#include <boost/describe/enum_to_string.hpp>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Runs a job; reports and returns false when the link or the workstation failed it.
bool run(VarnelLink& link, AbstractMeasurementJob& job) {
    const ErrorObject error = link.doJob(job);
    if (!error.isNone()) {
        std::cerr << job.getName() << " failed: " << error.getMessageFormatted() << std::endl;
        return false;
    }
    return true;
}

void printState(const PotentiostatState& state) {
    std::cout << "  switched on: " << (state.switched_on ? "yes" : "no")
              << ", coupling: " << boost::describe::enum_to_string(state.coupling, "?")
              << ", bias: " << state.bias << ", voltage range " << state.voltage_range_index
              << ", current range " << state.current_range_index << std::endl;
}

void printHardware(const HardwareInfo& info) {
    std::cout << "workstation " << info.workstation.model_name << " " << info.workstation.serial_number
              << ", firmware " << info.workstation.firmware_version << std::endl;
    for (const PotentiostatInfo& potentiostat : info.potentiostats) {
        std::cout << "  potentiostat " << potentiostat.url << " (serial " << potentiostat.serialnumber << ")"
                  << (potentiostat.has_calibration_data ? "" : ", not calibrated") << std::endl;
        for (const CurrentRange& range : potentiostat.current_ranges)
            std::cout << "    current range " << range.index << ": " << range.current << " A"
                      << (range.enabled ? "" : " (disabled)") << std::endl;
        for (const VoltageRange& range : potentiostat.voltage_ranges)
            std::cout << "    voltage range " << range.index << ": " << range.voltage << " V" << std::endl;
    }
    for (const PathInfo& path : info.paths)
        std::cout << "  path " << path.url << " (" << path.source << ", " << path.sampling << ")"
                  << std::endl;
    for (const CardInfo& card : info.cards)
        std::cout << "  card " << card.name << " [" << card.symbol << "] firmware " << card.firmware
                  << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: control_example <host> [port] [potentiostat]" << std::endl;
        return 2;
    }
    const std::string host = argv[1];
    const std::string port = argc >= 3 ? argv[2] : "1994";
    const std::string potentiostat = argc == 4 ? argv[3] : "MAIN:1:POT";

    VarnelLink link(host, port);
    if (const ErrorObject error = link.connect(); !error.isNone()) {
        std::cerr << "connect failed: " << error.getMessageFormatted() << std::endl;
        return 1;
    }

    GetHardwareInfoJob hardware({}, {});
    if (!run(link, hardware)) {
        return 1;
    }
    printHardware(hardware.getJobResult());

    // Potentiostatic at 0 V in the smallest voltage and compliance ranges.
    SwitchOnJob on({potentiostat, PotentiostatCoupling::POTENTIOSTATIC, 0.0, 0, 0}, {});
    if (!run(link, on)) {
        return 1;
    }
    const SwitchOnInfo applied = on.getJobResult();
    std::cout << potentiostat << " on: applied bias " << applied.applied_bias << ", voltage "
              << applied.voltage << " V, current " << applied.current << " A" << std::endl;

    GetPotentiostatStateJob state({potentiostat}, {});
    const bool stateRead = run(link, state);
    if (stateRead) {
        printState(state.getJobResult());
    }

    // Switched off whatever happened above, so the cell is not left under potential.
    SwitchOffJob off({potentiostat}, {});
    const bool switchedOff = run(link, off);
    if (switchedOff) {
        std::cout << potentiostat << " off" << std::endl;
    }
    link.disconnect();
    return stateRead && switchedOff ? EXIT_SUCCESS : 1;
}
