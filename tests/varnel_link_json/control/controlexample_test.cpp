// The native control example run as a program against the workstation double: it switches the cell on,
// reads the potentiostat state and the hardware information, switches it off and says so.
#include "controltesthelpers.h"

#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include <fmt/format.h>

using namespace control_test;

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

ProgramRun runProgram(const std::string& command) {
    ProgramRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 512> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST_F(ControlOnDouble, NativeExampleSwitchesOnReadsStateAndHardwareAndSwitchesOff) {
    const ProgramRun run = runProgram(fmt::format("{} 127.0.0.1 {}", VARNEL_CONTROL_EXAMPLE, server.port()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"potentiostat MAIN:1:POT (serial 354531)", "MAIN:1:POT on:",
                             "switched on: yes, coupling: POTENTIOSTATIC", "MAIN:1:POT off"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;

    std::vector<std::string> types;
    for (const boost::json::object& start : station->requests("/job/start"))
        types.emplace_back(start.at("job").at("type").as_string());
    EXPECT_EQ(types, (std::vector<std::string>{"get_hardware_info", "switch_on", "get_potentiostat_state",
                                               "switch_off"}));
    // The cell is left switched off.
    GetPotentiostatStateJob state({"MAIN:1:POT"}, {});
    runSuccessfully(state);
    EXPECT_FALSE(state.getJobResult().switched_on);
}
