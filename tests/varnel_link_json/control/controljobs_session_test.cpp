// The control and query jobs run through the facade against the workstation double on 127.0.0.1. The
// double refuses a start request whose parameters differ in key order or value kind from the wire form,
// so a finished job also proves its request; results come from the double's small device state.
#include "controltesthelpers.h"

#include "varnel_link_json/jobs/calibration/jobs/get_filter_usage_matrix/get_filter_usage_matrixjob.h"
#include "varnel_link_json/jobs/control/jobs/beep/beepjob.h"
#include "varnel_link_json/jobs/control/jobs/get_adc_state/get_adc_statejob.h"
#include "varnel_link_json/jobs/control/jobs/get_date_time/get_date_timejob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_info/get_hardware_infojob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_property/get_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"
#include "varnel_link_json/jobs/control/jobs/initialize_rtc/initialize_rtcjob.h"
#include "varnel_link_json/jobs/control/jobs/measure_integral/measure_integraljob.h"
#include "varnel_link_json/jobs/control/jobs/reboot/rebootjob.h"
#include "varnel_link_json/jobs/control/jobs/reenumerate_hardware/reenumerate_hardwarejob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_current_ranges/set_active_current_rangesjob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_gains/set_active_gainsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_bias/set_biasjob.h"
#include "varnel_link_json/jobs/control/jobs/set_cable_options/set_cable_optionsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_date_time/set_date_timejob.h"
#include "varnel_link_json/jobs/control/jobs/set_firmware_update/set_firmware_updatejob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_property/set_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_led_color/set_led_colorjob.h"
#include "varnel_link_json/jobs/control/jobs/set_voltage_range/set_voltage_rangejob.h"
#include "varnel_link_json/jobs/control/jobs/sleep/sleepjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_all_off/switch_all_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_off/switch_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on_quick/switch_on_quickjob.h"

#include <atomic>
#include <thread>

using namespace control_test;

namespace {

// Runs a state query synchronously through doJob and returns its result. A failed run is only
// recorded by EXPECT_TRUE, so the caller still receives whatever result the query job holds.
PotentiostatState stateOf(VarnelLink& link, const std::string& potentiostat) {
    GetPotentiostatStateJob job({potentiostat}, {});
    EXPECT_TRUE(link.doJob(job).isNone());
    return job.getJobResult();
}

} // namespace

// Each switch job's effect is checked through a separate state query. A pass therefore shows the
// double's device state changed, not only that the switch job finished.
TEST_F(ControlOnDouble, SwitchingChangesThePotentiostatState) {
    // The fields map as the assertions below confirm: bias 0.001, voltage range index 2,
    // compliance range index 1, with galvanostatic coupling.
    SwitchOnJob on({"MAIN:1:POT", PotentiostatCoupling::GALVANOSTATIC, 0.001, 2, 1}, {});
    runSuccessfully(on);
    // The extra parentheses keep the commas of the braced initializer from splitting the EXPECT_EQ
    // macro arguments.
    EXPECT_EQ(on.getJobResult(), (SwitchOnInfo{0.001, 1.0, 0.001}));
    PotentiostatState state = stateOf(*link, "MAIN:1:POT");
    EXPECT_TRUE(state.switched_on);
    EXPECT_EQ(state.coupling, PotentiostatCoupling::GALVANOSTATIC);
    EXPECT_EQ(state.bias, 0.001);
    EXPECT_EQ(state.voltage_range_index, 2);
    EXPECT_EQ(state.compliance_range_index, 1);

    SwitchOffJob off({"MAIN:1:POT"}, {});
    runSuccessfully(off);
    EXPECT_FALSE(stateOf(*link, "MAIN:1:POT").switched_on);

    // A second potentiostat, addressed by slot, is switched on. The switch-all-off job below must
    // turn it off without a job that names it.
    SwitchOnQuickJob quick({"XRC:1:EXT2:POT", PotentiostatCoupling::FRA_PROBE, 0.0, 0, 0}, {});
    runSuccessfully(quick);
    EXPECT_EQ(stateOf(*link, "XRC:1:EXT2:POT").coupling, PotentiostatCoupling::FRA_PROBE);
    // Default-constructed because the job takes no parameters.
    SwitchAllOffJob allOff;
    runSuccessfully(allOff);
    EXPECT_FALSE(stateOf(*link, "XRC:1:EXT2:POT").switched_on);
}

// Every job in the loop is checked twice. The double refuses a start request whose parameters
// differ from the wire form. The text it received must also equal the job's own serialization.
TEST_F(ControlOnDouble, ConfigurationAndSignallingJobsAreSentAsTheWorkstationExpects) {
    SetBiasJob bias({"MAIN:1:POT", 0.25}, {});
    SetCableOptionsJob cable({"MAIN:1:POT", 105e-12}, {});
    SetActiveCurrentRangesJob ranges({"MAIN:1:POT", {}}, {});
    SetVoltageRangeJob voltage({"MAIN:1:POT", 1}, {});
    SetActiveGainsJob gains({"KVA:1:KVA_U", {0, 2, 5}}, {});
    SleepJob sleep({0.0}, {});
    BeepJob beep({1000.0, 0.5}, {});
    SetLedColorJob led({255, 128, 0}, {});
    ReenumerateHardwareJob reenumerate;
    InitializeRtcJob rtc;
    // A list of base pointers lets one loop run jobs of unrelated types; getName in the failure
    // message tells which one failed.
    for (AbstractMeasurementJob* job : std::initializer_list<AbstractMeasurementJob*>{
             &bias, &cable, &ranges, &voltage, &gains, &sleep, &beep, &led, &reenumerate, &rtc}) {
        runSuccessfully(*job);
        // lastParametersText reads only the most recent start request, so this comparison has to
        // follow each run directly.
        EXPECT_EQ(lastParametersText(), boost::json::serialize(job->getParameterObject())) << job->getName();
    }
    // Bias and voltage range were set while the potentiostat was off, so both values are expected
    // to stick.
    EXPECT_EQ(stateOf(*link, "MAIN:1:POT").bias, 0.25);
    EXPECT_EQ(stateOf(*link, "MAIN:1:POT").voltage_range_index, 1);
    GetAdcStateJob adc({"KVA:1:KVA_U"}, {});
    runSuccessfully(adc);
    // The gains sent as {0, 2, 5} come back unchanged from the ADC state query.
    EXPECT_EQ(adc.getJobResult().active_gain_indexes, (std::vector<std::int32_t>{0, 2, 5}));

    // The workstation refuses a voltage range change on a potentiostat that is on: a failed job.
    SwitchOnJob on({"MAIN:1:POT", PotentiostatCoupling::POTENTIOSTATIC, 0.0, 0, 0}, {});
    runSuccessfully(on);
    // The same voltage job object runs a second time. Its last status and the returned code
    // describe this second run only.
    EXPECT_EQ(link->doJob(voltage).code, ErrorCodeEnum::POT_STATUS_MISMATCH);
    EXPECT_EQ(voltage.getLastJobStatus(), JobStatusEnum::FAILED);
}

TEST_F(ControlOnDouble, ClockFirmwareAndHardwareSettings) {
    GetDateTimeJob before({}, {});
    runSuccessfully(before);
    // The double's starting clock, read before any set.
    EXPECT_EQ(before.getJobResult(), "2026-01-01T00:00:00");
    // The second argument is job metadata. It travels in the start request under job.job_meta,
    // next to the parameters, as checked below.
    SetDateTimeJob set({"2025-01-01T00:00:00"}, {{"operator", "lab"}}, {});
    runSuccessfully(set);
    EXPECT_EQ(station->requests("/job/start").back().at("job").at("job_meta"),
              boost::json::value(object(R"({"operator": "lab"})")));
    GetDateTimeJob after({}, {});
    runSuccessfully(after);
    EXPECT_EQ(after.getJobResult(), "2025-01-01T00:00:00");

    // The resource is created through the facade first; has_value is asserted so the optional is
    // never dereferenced empty.
    const auto resource = link->createResource(ResourceTypeEnum::FIRMWARE_UPDATE, "update.vfu");
    ASSERT_TRUE(resource.has_value());
    SetFirmwareUpdateJob update({resource->resource_id}, {}, {});
    runSuccessfully(update);
    // An id with no created resource makes doJob return ID_NOT_FOUND instead of finishing.
    SetFirmwareUpdateJob missing({"res-does-not-exist"}, {}, {});
    EXPECT_EQ(link->doJob(missing).code, ErrorCodeEnum::ID_NOT_FOUND);

    // One potentiostat, two channels (the current one with polynomial {0.0, -1.0}) and one
    // impedance. Each list is non-empty so the echo checks real content.
    SetHardwareSettingsParameters settings;
    settings.output_potentiostats.push_back({"MAIN:1:POT", {}, {}});
    settings.channels.push_back({"MAIN:1:POT:U~KVA:1:KVA_U", "voltage", "V", {}});
    settings.channels.push_back({"MAIN:1:POT:I~KVA:1:KVA_I", "current", "A", {0.0, -1.0}});
    settings.impedance_configurations.push_back(
        {"MAIN:1:POT:U~KVA:1:KVA_U", "MAIN:1:POT:I~KVA:1:KVA_I", "cell"});
    SetHardwareSettingsJob apply(settings, {});
    runSuccessfully(apply);
    // recordOf dynamic_casts the parameters recorded in the job info to this job's parameter type.
    // It yields null for any other type, hence the assertion before dereferencing.
    const auto* echoed = recordOf<SetHardwareSettingsJob>(apply.getLastJobInfo().parameters);
    ASSERT_NE(echoed, nullptr);
    EXPECT_EQ(*echoed, settings);
}

TEST_F(ControlOnDouble, HardwarePropertiesComeBackInTheKindSent) {
    // Each case pairs the value sent with the value expected back. In {3.0, 3}, a whole double is
    // expected to read back as the integer 3.
    const struct {
        HardwarePropertyValue sent;
        HardwarePropertyValue read;
    } cases[] = {{3, 3}, {3.5, 3.5}, {3.0, 3}, {std::string("3"), std::string("3")}, {true, true}};
    for (const auto& c : cases) {
        SetHardwarePropertyJob set({"DXP:1", "DIGITAL_OUT", c.sent}, {}, {});
        runSuccessfully(set);
        // Every value kind must also reach the double in the job's exact wire form, checked per
        // case.
        EXPECT_EQ(lastParametersText(), boost::json::serialize(set.getParameterObject()));
        GetHardwarePropertyJob get({"DXP:1", "DIGITAL_OUT"}, {});
        runSuccessfully(get);
        EXPECT_EQ(get.getJobResult(), c.read);
    }
}

TEST_F(ControlOnDouble, QueriesReadTheirResults) {
    GetHardwareInfoJob info({}, {});
    runSuccessfully(info);
    // A query without parameters still sends an empty object rather than omitting it.
    EXPECT_EQ(lastParametersText(), "{}");
    const HardwareInfo tree = info.getJobResult();
    // The tree's serial number must equal the double's default workstation info, so the reader
    // took it from the reply.
    EXPECT_EQ(tree.workstation.serial_number,
              JsonWorkstation::defaultWorkstationInfo().at("serial_number").as_string());
    // Asserted rather than expected, because index 0 is read on the next line.
    ASSERT_EQ(tree.potentiostats.size(), 1u);
    EXPECT_EQ(tree.potentiostats[0].current_ranges.size(), 3u);
    EXPECT_EQ(tree.paths.size(), 2u);

    MeasureIntegralJob integral({"MAIN:1:POT:U", 0.3}, {});
    runSuccessfully(integral);
    // EXPECT_DOUBLE_EQ allows a few units of rounding in the last place instead of exact equality.
    EXPECT_DOUBLE_EQ(integral.getJobResult(), 0.15);

    GetFilterUsageMatrixJob matrix({""}, {});
    runSuccessfully(matrix);
    // An empty kva4_path is still sent as a key with an empty string.
    EXPECT_EQ(lastParametersText(), R"({"kva4_path":""})");
    EXPECT_EQ(matrix.getJobResult().matrix.size(), 2u);
}

// A result of the wrong shape fails the run with the reader's error instead of throwing out of doJob, and
// leaves nothing behind: the next job on the same connection runs normally.
TEST_F(ControlOnDouble, MalformedResultsFailTheJob) {
    // The same job object runs once per malformed variant of its type. Each run reinstalls the
    // script, and SCOPED_TRACE names the variant in any failure.
    const auto check = [&](AbstractMeasurementJob& job, const std::string& type) {
        for (const MalformedResult& variant : malformedControlResults(type)) {
            SCOPED_TRACE(type + ": " + variant.what);
            expectMalformedResultFails(job, type, controlScriptWithResult(type, variant.result));
        }
    };
    SwitchOnJob on({"MAIN:1:POT", PotentiostatCoupling::POTENTIOSTATIC, 0.0, 0, 0}, {});
    check(on, "switch_on");
    GetAdcStateJob adc({"KVA:1:KVA_U"}, {});
    check(adc, "get_adc_state");
    GetPotentiostatStateJob state({"MAIN:1:POT"}, {});
    check(state, "get_potentiostat_state");
    GetHardwareInfoJob info({}, {});
    check(info, "get_hardware_info");
    GetFilterUsageMatrixJob matrix({"KVA4:1:CH1"}, {});
    // This job's type name comes from the JobNames constant rather than a literal.
    check(matrix, JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME);
}

// The workstation reboots a second after the job: the job reads as finished, and the connection then
// reports its loss as any lost connection does.
TEST_F(ControlOnDouble, RebootFinishesThenTheConnectionIsLost) {
    // Atomic because the wait loop below reads it while the status callback sets it, possibly from
    // another thread.
    std::atomic<bool> lost{false};
    link->setConnectionStatusCallback([&](VarnelLinkConnectionStatusEnum status) {
        if (status == VarnelLinkConnectionStatusEnum::DISCONNECTED)
            lost = true;
    });
    RebootJob reboot;
    runSuccessfully(reboot);
    EXPECT_EQ(reboot.getLastJobInfo().status_detail, JobStatusDetailEnum::RUN_TO_COMPLETION);
    // Polls every 10 ms up to a 10 s deadline, so a disconnect that never comes fails the test
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!lost && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(lost);
    EXPECT_EQ(link->getConnectionStatus(), VarnelLinkConnectionStatusEnum::DISCONNECTED);
    // The later connection loss must not turn the already finished job into a failure.
    EXPECT_TRUE(reboot.wasSuccessful());
}

// Results a reader does not take (no "result" object, a value of another kind) are no error: the job
// finishes and keeps the result it had.
TEST_F(ControlOnDouble, IgnoredResultsLeaveTheStoredResult) {
    // result is a getter lambda. before holds the value prior to all variants, and each ignored
    // variant must leave it equal after a successful run.
    const auto check = [&](AbstractMeasurementJob& job, const std::string& type, const auto& result) {
        const auto before = result();
        for (const boost::json::value& ignored : ignoredControlResults(type)) {
            SCOPED_TRACE(type + ": " + boost::json::serialize(ignored));
            // The script is installed directly here, since these runs are expected to succeed
            // rather than fail.
            station->setJobScript(type, controlScriptWithResult(type, ignored));
            runSuccessfully(job);
            EXPECT_EQ(result(), before);
        }
    };
    GetDateTimeJob date({}, {});
    check(date, "get_date_time", [&] { return date.getJobResult(); });
    GetHardwarePropertyJob property({"DXP:1", "DIGITAL_OUT"}, {});
    check(property, "get_hardware_property", [&] { return property.getJobResult(); });
    MeasureIntegralJob integral({"voltage", 0.3}, {});
    check(integral, "measure_integral", [&] { return integral.getJobResult(); });
    SwitchOnJob on({"MAIN:1:POT", PotentiostatCoupling::POTENTIOSTATIC, 0.0, 0, 0}, {});
    check(on, "switch_on", [&] { return on.getJobResult(); });
    GetHardwareInfoJob info({}, {});
    check(info, "get_hardware_info", [&] { return info.getJobResult(); });
}
