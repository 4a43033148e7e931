// Reading the typed results of the control and query jobs out of their job-done messages: what each
// reader accepts, what leaves the stored result alone, and what fails. A failing reader ends the job
// failed (JSON_MALFORMED) rather than throwing out of the run, and the stored result keeps its value.
#include "controltesthelpers.h"

#include "varnel_link_json/jobs/calibration/jobs/get_filter_usage_matrix/get_filter_usage_matrixjob.h"
#include "varnel_link_json/jobs/control/jobs/get_adc_state/get_adc_statejob.h"
#include "varnel_link_json/jobs/control/jobs/get_date_time/get_date_timejob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_info/get_hardware_infojob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_property/get_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"
#include "varnel_link_json/jobs/control/jobs/measure_integral/measure_integraljob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"

#include <cmath>
#include <limits>

using namespace control_test;

namespace {

// Job information for a job that ran to completion. It is shared by every done message below, so
// only the result part differs between cases.
const boost::json::object FINISHED_INFO =
    object(R"({"job_id": "job-1", "type": "x", "status": "FINISHED", "status_detail": "RUN_TO_COMPLETION"})");

// Wraps a result value of any JSON kind in a JOB_DONE message, including null, strings and
// numbers.
boost::json::object done(const boost::json::value& result) {
    return boost::json::object{{"type", "JOB_DONE"}, {"job_info", FINISHED_INFO}, {"result", result}};
}

// A JOB_DONE message with no result key at all.
boost::json::object doneWithout() {
    return boost::json::object{{"type", "JOB_DONE"}, {"job_info", FINISHED_INFO}};
}

// Feeds each malformed variant the double serves for `type` to a job that already holds `good`; the
// reader throws the variant's error, the stored result stays, and a run ends failed without throwing.
template <class Job>
void expectMalformedResultsRejected(const std::string& type, const typename Job::Parameters& p,
                                    const boost::json::value& good) {
    // The variants come from the helpers that serve the double's malformed results for this job
    // type.
    const auto variants = malformedControlResults(type);
    // A non-empty list is required, so that the loop cannot pass by checking nothing.
    ASSERT_FALSE(variants.empty()) << type;
    for (const MalformedResult& variant : variants) {
        SCOPED_TRACE(type + ": " + variant.what);
        Job job(p, {});
        // A good result is stored first, so any overwrite by the malformed one would be visible.
        job.processJobResult(done(good));
        ASSERT_TRUE(job.wasSuccessful());
        const auto before = job.getJobResult();
        // extractJobResult throws directly, and the error code it throws must be the variant's
        // own.
        EXPECT_EQ(thrownError([&] { job.extractJobResult(done(variant.result)); }),
                  boost::json::make_error_code(variant.error));
        EXPECT_EQ(job.getJobResult(), before);

        // processJobResult catches the reader's error and records it instead of letting it escape.
        EXPECT_NO_THROW(job.processJobResult(done(variant.result)));
        // The failure is recorded as FAILED with a RUNTIME_ERROR detail and a JSON_MALFORMED code.
        EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::FAILED);
        EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::RUNTIME_ERROR);
        EXPECT_EQ(job.getLastJobInfo().error.code, ErrorCodeEnum::JSON_MALFORMED);
        EXPECT_EQ(job.getJobResult(), before);
    }
}

} // namespace

// Each job type starts from defined values: zeros, empty strings and containers, false,
// POTENTIOSTATIC and NORMAL mode.
TEST(ControlJobResults, FreshJobsHoldDefinedResults) {
    EXPECT_EQ(SwitchOnJob({}, {}).getJobResult(), (SwitchOnInfo{0.0, 0.0, 0.0}));
    EXPECT_EQ(MeasureIntegralJob({}, {}).getJobResult(), 0.0);
    EXPECT_EQ(GetDateTimeJob({}, {}).getJobResult(), "");
    EXPECT_EQ(GetHardwarePropertyJob({}, {}).getJobResult(), HardwarePropertyValue(false));
    EXPECT_EQ(GetAdcStateJob({}, {}).getJobResult(), AdcStateInfo{});
    const PotentiostatState state = GetPotentiostatStateJob({}, {}).getJobResult();
    EXPECT_FALSE(state.switched_on);
    EXPECT_EQ(state.coupling, PotentiostatCoupling::POTENTIOSTATIC);
    EXPECT_EQ(state.bias, 0.0);
    const HardwareInfo info = GetHardwareInfoJob({}, {}).getJobResult();
    EXPECT_EQ(info.workstation.protocol_version, 0u);
    EXPECT_EQ(info.workstation.mode, WorkstationModeEnum::NORMAL);
    EXPECT_TRUE(info.paths.empty());
    EXPECT_TRUE(GetFilterUsageMatrixJob({}, {}).getJobResult().matrix.empty());
}

// A missing result, a null result and a result that is a string or a number are all skipped. The
// job stays successful and keeps its earlier result.
TEST(ControlJobResults, ResultsThatAreAbsentOrNoObjectLeaveTheStoredOne) {
    SwitchOnJob on({}, {});
    on.processJobResult(done(object(R"({"applied_bias": 1, "voltage": 0.5, "current": 2e-06})")));
    const SwitchOnInfo expected{1.0, 0.5, 2e-06};
    EXPECT_EQ(on.getJobResult(), expected);
    for (const boost::json::object& message : {doneWithout(), done(nullptr), done("text"), done(5)}) {
        on.processJobResult(message);
        EXPECT_TRUE(on.wasSuccessful());
        EXPECT_EQ(on.getJobResult(), expected);
    }
}

// The good baseline carries an extra key, which shows that unknown keys do not count as malformed.
TEST(ControlJobResults, SwitchOnInfo) {
    expectMalformedResultsRejected<SwitchOnJob>(
        "switch_on", {}, object(R"({"applied_bias": 1, "voltage": 0.5, "current": 2e-06, "extra": true})"));
}

// Any string is accepted as it stands, even one not in ISO form. A non-string value, a missing key
// or a result that is not an object leaves the stored text.
TEST(ControlJobResults, DateTimeIsTakenUnchangedOrLeftAlone) {
    GetDateTimeJob job({}, {});
    job.processJobResult(done(object(R"({"datetime": "2025-01-01T00:00:00"})")));
    EXPECT_EQ(job.getJobResult(), "2025-01-01T00:00:00");
    job.processJobResult(done(object(R"({"datetime": "01.02.2025 10:00+02:00"})")));
    EXPECT_EQ(job.getJobResult(), "01.02.2025 10:00+02:00");
    for (const boost::json::object& message :
         {done(object(R"({"datetime": 5})")), done(object("{}")), done("2025"), doneWithout()}) {
        job.processJobResult(message);
        EXPECT_EQ(job.getJobResult(), "01.02.2025 10:00+02:00");
        EXPECT_TRUE(job.wasSuccessful());
    }
}

// Integral numbers that fit an int, such as 7, 7.0 and -0.0, become the int alternative.
// 2147483647 stays an int, but 2147483648 and beyond, 1e10 and the largest 64-bit unsigned value
// become doubles.
TEST(ControlJobResults, PropertyValueTakesTheAlternativeOfItsJsonKind) {
    const struct {
        const char* value;
        HardwarePropertyValue expected;
    } cases[] = {
        {"7", 7},
        {"7.0", 7},
        {"-0.0", 0},
        {"7.5", 7.5},
        {"2147483647", 2147483647},
        {"2147483648", 2147483648.0},
        {"-2147483649", -2147483649.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"1e10", 1e10},
        {"true", true},
        {R"("3")", std::string("3")},
    };
    for (const auto& c : cases) {
        GetHardwarePropertyJob job({}, {});
        job.processJobResult(done(boost::json::parse(std::string(R"({"value": )") + c.value + "}")));
        EXPECT_EQ(job.getJobResult(), c.expected) << c.value;
        // The index check names the alternative that was chosen, not just whether the values are
        // equal.
        EXPECT_EQ(job.getJobResult().index(), c.expected.index()) << c.value;
    }
    // A null, an array, an object, a missing key and a result that is not an object all leave the
    // stored 3.
    GetHardwarePropertyJob job({}, {});
    job.processJobResult(done(object(R"({"value": 3})")));
    for (const boost::json::object& message :
         {done(object(R"({"value": null})")), done(object(R"({"value": [1]})")),
          done(object(R"({"value": {}})")), done(object("{}")), done(5), doneWithout()})
        job.processJobResult(message);
    EXPECT_EQ(job.getJobResult(), HardwarePropertyValue(3));
    // A string then replaces the int, switching the alternative.
    job.processJobResult(done(object(R"({"value": "3"})")));
    EXPECT_EQ(job.getJobResult(), HardwarePropertyValue(std::string("3")));
}

TEST(ControlJobResults, AdcState) {
    GetAdcStateJob job({"KVA:1:KVA_U"}, {});
    // 2.0 is read as the integer 2.
    job.processJobResult(done(object(R"({"active_gain_indexes": [0, 2.0, 3]})")));
    EXPECT_EQ(job.getJobResult().active_gain_indexes, (std::vector<std::int32_t>{0, 2, 3}));
    // An empty array clears the stored indexes.
    job.processJobResult(done(object(R"({"active_gain_indexes": []})")));
    EXPECT_TRUE(job.getJobResult().active_gain_indexes.empty());
    expectMalformedResultsRejected<GetAdcStateJob>("get_adc_state", {"KVA:1:KVA_U"},
                                                   object(R"({"active_gain_indexes": [1]})"));
    // A string element in the array fails with not_number.
    EXPECT_EQ(thrownError([&] { job.extractJobResult(done(object(R"({"active_gain_indexes": ["1"]})"))); }),
              boost::json::make_error_code(boost::json::error::not_number));
}

TEST(ControlJobResults, PotentiostatState) {
    // The extra key is ignored, and 2.0 for voltage_range_index reads as the integer 2.
    const boost::json::object galvanostatic = object(R"({"switched_on": true, "autocompensation_on": true,
        "bias": 1, "coupling": "GALVANOSTATIC", "voltage_range_index": 2.0, "compliance_range_index": 1,
        "current_range_index": 3, "bandwidth_index": 0, "current_range_integration_time": 0.01,
        "current_range_relaxation_time": 0.005, "active_current_range_indexes": [1, 2],
        "active_bandwidth_indexes": [], "extra": "ignored"})");
    GetPotentiostatStateJob job({"MAIN:1:POT"}, {});
    job.processJobResult(done(galvanostatic));
    const PotentiostatState state = job.getJobResult();
    EXPECT_TRUE(state.switched_on);
    EXPECT_EQ(state.bias, 1.0);
    EXPECT_EQ(state.coupling, PotentiostatCoupling::GALVANOSTATIC);
    EXPECT_EQ(state.voltage_range_index, 2);
    EXPECT_EQ(state.current_range_index, 3);
    EXPECT_EQ(state.active_current_range_indexes, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(state.active_bandwidth_indexes.empty());
    EXPECT_EQ(state.current_range_relaxation_time, 0.005);
    expectMalformedResultsRejected<GetPotentiostatStateJob>("get_potentiostat_state", {"MAIN:1:POT"},
                                                            galvanostatic);
    // A coupling given as a number is rejected with not_string, since the reader only takes names.
    boost::json::object numericCoupling = galvanostatic;
    numericCoupling["coupling"] = 1;
    EXPECT_EQ(thrownError([&] { job.extractJobResult(done(numericCoupling)); }),
              boost::json::make_error_code(boost::json::error::not_string));
}

TEST(ControlJobResults, HardwareInfo) {
    GetHardwareInfoJob job({}, {});
    // The double's hardware tree has two paths, one potentiostat with serial number 354531 and one
    // card.
    const boost::json::object tree = doubleHardwareInfo();
    job.processJobResult(done(tree));
    const HardwareInfo info = job.getJobResult();
    EXPECT_EQ(info.workstation.serial_number, tree.at("workstation").at("serial_number").as_string());
    ASSERT_EQ(info.paths.size(), 2u);
    EXPECT_EQ(info.paths[0].url, "MAIN:1:POT:U~KVA:1:KVA_U");
    EXPECT_EQ(info.paths[1].relevance, 0.75);
    ASSERT_EQ(info.paths[0].gain_ranges.size(), 2u);
    EXPECT_EQ(info.paths[0].gain_ranges[1], (GainRange{1, true, 10.0}));
    ASSERT_EQ(info.potentiostats.size(), 1u);
    EXPECT_EQ(info.potentiostats[0].serialnumber, "354531");
    EXPECT_EQ(info.potentiostats[0].dac_resolution, 20);
    EXPECT_EQ(info.potentiostats[0].voltage_ranges[1], (VoltageRange{1, 10.0}));
    EXPECT_EQ(info.potentiostats[0].compliance_ranges[0], (ComplianceRange{0, 12.0}));
    ASSERT_EQ(info.cards.size(), 1u);
    EXPECT_EQ(info.cards[0].symbol, "MAIN");

    // A copy is independent of its source.
    HardwareInfo copy = info;
    // Changing the copy's nested gain range leaves the job's stored result at 1.0, so the copy
    // owns its nested data.
    copy.paths[0].gain_ranges[0].nominal_gain = 99.0;
    EXPECT_EQ(job.getJobResult().paths[0].gain_ranges[0].nominal_gain, 1.0);

    // Any "workstation" value is taken; whole floating-point indexes read as integers.
    boost::json::object odd = tree;
    // A workstation value that is not an object yields a default WorkstationInfo instead of an
    // error.
    odd["workstation"] = 5;
    odd["potentiostats"].as_array()[0].as_object()["voltage_ranges"].as_array()[0].as_object()["index"] = 2.0;
    job.processJobResult(done(odd));
    EXPECT_EQ(job.getJobResult().workstation, WorkstationInfo{});
    EXPECT_EQ(job.getJobResult().potentiostats[0].voltage_ranges[0].index, 2);

    expectMalformedResultsRejected<GetHardwareInfoJob>("get_hardware_info", {}, tree);
    // An empty object fails with size_mismatch. A path entry that is not an object fails with
    // not_object. A card name that is a number fails with not_string.
    const struct {
        const char* result;
        boost::json::error error;
    } cases[] = {{"{}", boost::json::error::size_mismatch},
                 {R"({"workstation": {}, "paths": [1], "potentiostats": [], "cards": []})",
                  boost::json::error::not_object},
                 {R"({"workstation": {}, "paths": [], "potentiostats": [], "cards": [{"name": 1}]})",
                  boost::json::error::not_string}};
    for (const auto& c : cases)
        EXPECT_EQ(thrownError([&] { job.extractJobResult(done(boost::json::parse(c.result))); }),
                  boost::json::make_error_code(c.error))
            << c.result;
    // A numeric flag is not taken as a boolean.
    boost::json::object numericFlag = tree;
    numericFlag["paths"].as_array()[0].as_object()["gain_ranges"].as_array()[0].as_object()["enabled"] = 1;
    EXPECT_EQ(thrownError([&] { job.extractJobResult(done(numericFlag)); }),
              boost::json::make_error_code(boost::json::error::not_bool));
    // A fractional value for an integer field fails with not_exact, while a whole 2.0 is accepted.
    boost::json::object fractional = tree;
    fractional["potentiostats"].as_array()[0].as_object()["dac_resolution"] = 2.5;
    EXPECT_EQ(thrownError([&] { job.extractJobResult(done(fractional)); }),
              boost::json::make_error_code(boost::json::error::not_exact));
}

// Integers and the largest 64-bit unsigned value are all read as doubles.
TEST(ControlJobResults, MeasuredIntegral) {
    const struct {
        const char* value;
        double expected;
    } cases[] = {
        {"0.125", 0.125}, {"3", 3.0}, {"-2", -2.0}, {"18446744073709551615", 18446744073709551615.0}};
    for (const auto& c : cases) {
        MeasureIntegralJob job({"MAIN:1:POT:U", 0.3}, {});
        job.processJobResult(done(boost::json::parse(std::string(R"({"value": )") + c.value + "}")));
        EXPECT_EQ(job.getJobResult(), c.expected) << c.value;
    }
    // A string, null or boolean value and a missing key are skipped, so 0.5 stays and the job
    // stays successful.
    MeasureIntegralJob job({"MAIN:1:POT:U", 0.3}, {});
    job.processJobResult(done(object(R"({"value": 0.5})")));
    for (const boost::json::object& message :
         {done(object(R"({"value": "3"})")), done(object(R"({"value": null})")),
          done(object(R"({"value": true})")), done(object("{}")), doneWithout()})
        job.processJobResult(message);
    EXPECT_EQ(job.getJobResult(), 0.5);
    EXPECT_TRUE(job.wasSuccessful());
}

TEST(ControlJobResults, FilterUsageMatrix) {
    GetFilterUsageMatrixJob job({"KVA4:1:CH1"}, {});
    // Each inner pair becomes one row of two unsigned integers.
    job.processJobResult(done(object(R"({"matrix": [[0, 1], [2, 3]]})")));
    using Row = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(job.getJobResult().matrix, (std::vector<Row>{{0, 1}, {2, 3}}));
    // 1.0 reads as 1, the extra key is ignored, and the new matrix replaces the old one.
    job.processJobResult(done(object(R"({"matrix": [[1.0, 2]], "extra": 1})")));
    EXPECT_EQ(job.getJobResult().matrix, (std::vector<Row>{{1, 2}}));
    // An empty matrix clears the stored rows.
    job.processJobResult(done(object(R"({"matrix": []})")));
    EXPECT_TRUE(job.getJobResult().matrix.empty());
    expectMalformedResultsRejected<GetFilterUsageMatrixJob>(
        JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME, {"KVA4:1:CH1"}, object(R"({"matrix": [[4, 5]]})"));
    // A matrix given as an object fails with not_array.
    EXPECT_EQ(thrownError([&] { job.extractJobResult(done(object(R"({"matrix": {}})"))); }),
              boost::json::make_error_code(boost::json::error::not_array));
}
