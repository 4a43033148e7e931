// The job parameter registry as filled by the library: which job types it knows, that job information
// read from the workstation rebuilds typed parameters for each of them, and that a DC job is rebuilt from
// such information.
#include "controltesthelpers.h"

#include "json_common/describedrecord_json.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/jobparameterfactory.h"
#include "varnel_link_json/jobs/registeredjobtypes.h"

#include <boost/mp11/algorithm.hpp>

#include <set>
#include <type_traits>

using namespace control_test;

namespace {

// Job type names in the order RegisteredJobTypes lists them. The first test compares both the
// count and this order with the type list. Adding, removing or reordering a registered job type
// therefore means editing this vector to match, and the job list test's expected count follows
// from its size.
const std::vector<std::string> REGISTERED = {"eis",
                                             "eis_table",
                                             "eis_multisine_table",
                                             "eis_multisine",
                                             "geis_va",
                                             "geis_va_table",
                                             "ac_cv",
                                             "cv",
                                             "fast_cycling",
                                             "dpv",
                                             "npv",
                                             "ocv",
                                             "poga",
                                             "ramp",
                                             "steady_stairs",
                                             "swv",
                                             "wave",
                                             "wave_file",
                                             "beep",
                                             "get_adc_state",
                                             "get_potentiostat_state",
                                             "measure_integral",
                                             "set_active_current_ranges",
                                             "set_voltage_range",
                                             "set_active_gains",
                                             "set_bias",
                                             "set_cable_options",
                                             "set_firmware_update",
                                             "set_hardware_property",
                                             "set_hardware_settings",
                                             "set_led_color",
                                             "sleep",
                                             "switch_off",
                                             "switch_on_quick",
                                             "switch_on"};

// Texts the factory must reject: contains gives false, and both builders give a null result
// instead of throwing. The near misses differ from a registered name only by case, a trailing
// space, a missing underscore or an added suffix, so they check that lookup takes only the exact
// text.
const std::vector<std::string> NOT_REGISTERED = {
    "calibrate", "get_date_time", "set_date_time", "initialize_rtc", "reboot", "reenumerate_hardware",
    "switch_all_off", "get_hardware_info", "get_hardware_property", "get_hardware_settings",
    "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_calibration_data", "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/set_calibration_data",
    "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_mesh_json_file", "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/set_mesh_json_file",
    "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_filter_usage_matrix",
    // near misses of registered texts
    "EIS", "cv ", "", "eis_generate", "steadystairs", "get_calibration_data"};

// The job types without an XML parameter form: reading their element gives nothing.
const std::set<std::string> NO_XML_FORM = {"set_active_current_ranges", "set_voltage_range",
                                           "set_active_gains", "set_firmware_update",
                                           "set_hardware_settings"};

// True only for DcMeasurementJob instantiations, whatever their parameter type and non-type
// argument. The DC rebuild test uses it with if constexpr to pick the DC techniques out of the
// registered types, so non-DC jobs never have to compile that branch.
template <class T> struct IsDcJob : std::false_type {};
template <class P, auto N> struct IsDcJob<DcMeasurementJob<P, N>> : std::true_type {};

// Calls f once for each registered job type, in list order, with a null pointer of that job type.
// mp_for_each value-initialises each list element, so the list is first mapped to pointer types; a
// job class then needs no default constructor. The callee recovers the type with
// std::remove_pointer_t on decltype of its argument.
template <class F> void forEachRegistered(F&& f) {
    boost::mp11::mp_for_each<boost::mp11::mp_transform<std::add_pointer_t, RegisteredJobTypes>>(
        [&](auto* tag) { f(static_cast<std::remove_pointer_t<decltype(tag)>*>(nullptr)); });
}

} // namespace

TEST(Registrations, HoldExactlyTheRegisteredJobTypesInOrder) {
    JobParameterFactory& factory = JobParameterFactory::getInstance();
    // getInstance must hand back the same object on every call, so every caller sees the
    // registrations made once by the library.
    EXPECT_EQ(&factory, &JobParameterFactory::getInstance());
    EXPECT_EQ(factory.size(), REGISTERED.size());
    std::vector<std::string> order;
    // The order is read from the type list itself, not from the factory, which offers only size
    // and contains here.
    forEachRegistered([&](auto* job) { order.push_back(std::remove_pointer_t<decltype(job)>::name); });
    EXPECT_EQ(order, REGISTERED);
    for (const std::string& type : REGISTERED)
        EXPECT_TRUE(factory.contains(type)) << type;
    for (const std::string& type : NOT_REGISTERED) {
        EXPECT_FALSE(factory.contains(type)) << type;
        // For an unknown type, a null JSON result and a null XML element both give an empty result
        // rather than an exception, so callers can test the return value alone.
        EXPECT_FALSE(factory.buildFromJson(type, boost::json::value(boost::json::object{})));
        EXPECT_FALSE(factory.buildFromXml(type, nullptr));
    }
}

// Every registered type except wave is built from one small element holding only a potentiostat
// and an index. Types in NO_XML_FORM must give null; every other type must give a record of its
// own job class, even though the element lacks most of that record's fields.
TEST(Registrations, XmlBuildersGiveARecordUnlessTheJobHasNoXmlForm) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<parameters><potentiostat>MAIN:1:POT</potentiostat><index>1</index></parameters>"),
              tinyxml2::XML_SUCCESS);
    forEachRegistered([&](auto* tag) {
        using Job = std::remove_pointer_t<decltype(tag)>;
        if (Job::name == "wave")
            return; // the inline wave keeps an XML form of its own
        // recordOf<Job> below is expected to be non-null only when the built object belongs to
        // Job's own parameter class, so a builder registered under the wrong name fails here.
        const auto built = JobParameterFactory::getInstance().buildFromXml(Job::name, doc.RootElement());
        if (NO_XML_FORM.contains(Job::name))
            EXPECT_EQ(built, nullptr) << Job::name;
        else
            EXPECT_NE(recordOf<Job>(built), nullptr) << Job::name;
    });
}

// A complete CV record except that autorange is the integer 1. The CV builder must reject it with
// not_bool instead of reading 1 as true.
const char* const CV_WITH_INTEGER_AUTORANGE = R"({"start_value": 0, "first_vertex": 1, "second_vertex": -1,
    "end_value": 0, "scan_rate": 0.1, "output_data_rate": 10, "num_cycles": 2.5, "autorange": 1, "current_range": 1e-3,
    "turn_limit_check": false, "upper_turn_boundary": 0, "lower_turn_boundary": 0, "step_height": 0, "ir_drop": 0})";
// Every CV member plus ac_frequency, but no AC amplitude. Fed to ac_cv, it must fail with
// size_mismatch, the error every case below gets when a required member is absent.
const char* const CV_WITHOUT_AC_AMPLITUDE = R"({"start_value": 0, "first_vertex": 1, "second_vertex": -1,
    "end_value": 0, "scan_rate": 0.1, "output_data_rate": 10, "num_cycles": 2.5, "autorange": true,
    "current_range": 1e-3, "turn_limit_check": false, "upper_turn_boundary": 0, "lower_turn_boundary": 0,
    "step_height": 0, "ir_drop": 0, "ac_frequency": 10})";

// Each case feeds one JSON text to a builder and compares the error it throws with the expected
// code, or expects no error when none is given. Together the cases fix the reading rules. Integers
// must be exact and in range: for the LED, 255.0 passes while 256, -1 and 1.5 fail with not_exact.
// Numbers written as text give not_number. A missing member gives size_mismatch and a non-object
// gives not_object, while an extra comment member is accepted.
TEST(Registrations, BuildersReadTheirRecordsStrictly) {
    JobParameterFactory& factory = JobParameterFactory::getInstance();
    // Yields what thrownError reports for one build. The comparisons below show it to be an
    // optional error code that is empty when the build did not throw.
    const auto error = [&](const char* type, const char* json) {
        return thrownError([&] { factory.buildFromJson(type, boost::json::parse(json)); });
    };
    using E = boost::json::error;
    // One row of the table. An empty expected means the build must succeed.
    const struct {
        const char* type;
        const char* json;
        std::optional<E> expected;
    } cases[] = {
        {"sleep", R"({"duration": 5})", {}},
        {"sleep", R"({"duration": 2.5, "comment": "x"})", {}},
        {"sleep", R"({"duration": "5"})", E::not_number},
        {"sleep", R"({})", E::size_mismatch},
        {"sleep", R"(null)", E::not_object},
        {"ocv", R"({"output_data_rate": 10})", E::size_mismatch},
        {"ocv", R"({"duration": "x"})", E::not_number},
        {"set_led_color", R"({"red": 255, "green": 255.0, "blue": 0})", {}},
        {"set_led_color", R"({"red": 256, "green": 0, "blue": 0})", E::not_exact},
        {"set_led_color", R"({"red": 0, "green": -1, "blue": 0})", E::not_exact},
        {"set_led_color", R"({"red": 1.5, "green": 0, "blue": 0})", E::not_exact},
        {"set_led_color", R"({"red": "255", "green": 0, "blue": 0})", E::not_number},
        {"cv", CV_WITH_INTEGER_AUTORANGE, E::not_bool},
        {"ac_cv", CV_WITHOUT_AC_AMPLITUDE, E::size_mismatch},
        {"ramp", R"({"output_data_rate": true})", E::not_number},
        {"eis", R"({})", {}},
        {"eis", R"([])", E::not_object},
        {"switch_off", R"({"potentiostat": "MAIN:1:POT", "comment": 1})", {}},
        {"switch_off", R"([])", E::not_object},
        {"set_voltage_range", R"({"potentiostat": "MAIN:1:POT", "index": 2.0})", {}},
        {"set_voltage_range", R"({"potentiostat": "MAIN:1:POT", "index": 2.5})", E::not_exact},
        {"set_voltage_range", R"({"potentiostat": "MAIN:1:POT", "index": -1})", E::not_exact},
        {"set_voltage_range", R"({"potentiostat": "MAIN:1:POT", "index": "2"})", E::not_number},
        {"set_voltage_range", R"({"potentiostat": "MAIN:1:POT"})", E::size_mismatch},
        {"switch_on", R"({"potentiostat": "P", "coupling": "galvanostatic", "bias": 0,
                          "voltage_range_index": 0, "compliance_range_index": 0})",
         E::unknown_name},
        {"switch_on_quick", R"({"potentiostat": "P", "coupling": 1, "bias": 0, "voltage_range_index": 0,
                                "compliance_range_index": 0})",
         E::not_string},
        {"switch_on", R"({"coupling": 5})", E::size_mismatch},
        {"set_hardware_property", R"({"uri": "DXP:1", "key": "K", "value": null})", E::exhausted_variants},
        {"set_hardware_property", R"({"uri": "DXP:1", "key": "K", "value": []})", E::exhausted_variants},
        {"set_hardware_property", R"({"uri": "DXP:1", "value": 1})", E::size_mismatch},
        {"set_active_gains", R"({"adc": "A", "indexes": [0, 1.0, 2]})", {}},
        {"set_active_gains", R"({"adc": "A", "indexes": [0, -1]})", E::not_exact},
        {"set_active_gains", R"({"adc": "A", "indexes": {"0": 1}})", E::not_array},
        {"wave", R"({"output_data_rate": 1, "value_rate": 1, "repetitions": 1e300, "current_range": 1,
                     "values": [], "bias": 0})",
         E::not_exact},
        {"wave", R"({"output_data_rate": 1, "value_rate": 1, "repetitions": 1, "current_range": 1,
                     "values": ["1"], "bias": 0})",
         E::not_number},
        {"set_firmware_update", R"({"resource_id": 7})", E::not_string},
        {"measure_integral", R"({"channel": "voltage", "duration": 1})", {}},
        {"set_hardware_settings",
         R"({"output_potentiostats": [], "channels": [], "impedance_configurations": []})",
         {}},
        {"set_hardware_settings",
         R"({"output_potentiostats": [{"uri": "P", "potentiostatic_polynomial": [1, "x"],
                                      "galvanostatic_polynomial": []}], "channels": 5})",
         E::not_number},
        {"set_hardware_settings", R"({"output_potentiostats": [], "channels": [{"uri": "C", "dimension": "d",
                                      "polynomial": []}], "impedance_configurations": []})",
         E::size_mismatch},
        {"set_hardware_settings",
         R"({"output_potentiostats": [], "channels": ["C"], "impedance_configurations": []})", E::not_object},
        {"set_hardware_settings",
         R"({"output_potentiostats": [], "channels": [], "impedance_configurations": {}})", E::not_array},
    };
    // The text after << is evaluated only when the expectation fails. So got->message() runs only
    // when got actually holds an error, and the row is printed for either kind of mismatch.
    for (const auto& c : cases) {
        const auto got = error(c.type, c.json);
        if (c.expected)
            EXPECT_EQ(got, boost::json::make_error_code(*c.expected)) << c.type << " " << c.json;
        else
            EXPECT_EQ(got, std::nullopt) << c.type << " " << c.json << ": " << got->message();
    }
}

// Each set_hardware_property value must land in the matching alternative of HardwarePropertyValue,
// not just compare equal after a conversion.
TEST(Registrations, ValuesReadByTheBuildersKeepTheirKind) {
    JobParameterFactory& factory = JobParameterFactory::getInstance();
    // Builds set_hardware_property with the given raw JSON text spliced in as the value member,
    // and returns the stored variant.
    const auto property = [&](const char* value) {
        const auto built = factory.buildFromJson(
            "set_hardware_property",
            boost::json::parse(std::string(R"({"uri": "DXP:1", "key": "DIGITAL_OUT", "value": )") + value +
                               "}"));
        return recordOf<SetHardwarePropertyJob>(built)->value;
    };
    // true becomes the bool alternative, not an integer 1.
    EXPECT_EQ(property("true"), HardwarePropertyValue(true));
    EXPECT_EQ(property("7"), HardwarePropertyValue(7));
    // A whole number written with a fraction part, such as 7.0, is still read as the integer 7.
    EXPECT_EQ(property("7.0"), HardwarePropertyValue(7));
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // int, so -2147483648 would have a wider type. The builder must accept this lowest value as an
    // integer.
    EXPECT_EQ(property("-2147483648"), HardwarePropertyValue(-2147483647 - 1));
    // One past the largest int no longer fits, so it falls to the double alternative instead of
    // being rejected.
    EXPECT_EQ(property("2147483648"), HardwarePropertyValue(2147483648.0));
    EXPECT_EQ(property("7.5"), HardwarePropertyValue(7.5));
    // A quoted number stays a string; texts are never converted to numbers.
    EXPECT_EQ(property(R"("7")"), HardwarePropertyValue(std::string("7")));

    const auto led = factory.buildFromJson("set_led_color", boost::json::parse(R"({"red": 255, "green": 128.0,
                                                                                     "blue": 0})"));
    // green written as 128.0 is read as the exact integer 128, as in the strict cases above.
    EXPECT_EQ(*recordOf<SetLedColorJob>(led), (SetLedColorParameters{255, 128, 0}));

    // A null potentiostatic polynomial and an empty channel polynomial both read as
    // UserPolynomial({0.0, 1.0}). An impedance entry may be an empty object or even the number 5,
    // and both give a default configuration. This contrasts with channels, where a non-object
    // entry throws not_object. A configuration's third member is left empty when not given.
    const auto settings = factory.buildFromJson("set_hardware_settings", boost::json::parse(R"({
        "output_potentiostats": [{"uri": "nc:33000:POT", "potentiostatic_polynomial": null,
                                  "galvanostatic_polynomial": [1, 2.5]}],
        "channels": [{"uri": "C", "dimension": "voltage", "unit": "V", "polynomial": []}],
        "impedance_configurations": [{}, 5, {"numerator": "C", "denominator": "D"}]})"));
    const SetHardwareSettingsParameters* record = recordOf<SetHardwareSettingsJob>(settings);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->output_potentiostats.size(), 1u);
    EXPECT_EQ(record->output_potentiostats[0].uri, "nc:33000:POT");
    EXPECT_EQ(record->output_potentiostats[0].potentiostatic_polynomial, UserPolynomial({0.0, 1.0}));
    EXPECT_EQ(record->output_potentiostats[0].galvanostatic_polynomial, UserPolynomial({1.0, 2.5}));
    EXPECT_EQ(record->channels.at(0).polynomial, UserPolynomial({0.0, 1.0}));
    EXPECT_EQ(record->impedance_configurations,
              (std::vector<ImpedanceConfiguration>{{}, {}, {"C", "D", ""}}));
}

// Every registered job type, run or reported by the workstation, comes back from its job list with a
// parameter object of its own job class holding the record that was sent.
TEST_F(ControlOnDouble, JobListRebuildsTypedParametersOfEveryRegisteredType) {
    // Maps each job id this test plants or runs to a check of its listed information. Ids from
    // other jobs in the list are ignored.
    std::map<std::string, std::function<void(const JobInfo&)>> checks;
    forEachRegistered([&](auto* tag) {
        using Job = std::remove_pointer_t<decltype(tag)>;
        using Record = typename Job::Parameters;
        // A value-initialised record per type, serialised with describedValueToJson. The job list
        // must parse it back into an equal record of the same class.
        const Record record{};
        const std::string id = "job-listed-" + Job::name;
        // Inserts a finished job's information directly into the double, so the type need not be
        // runnable for its parameters to be listed.
        station->addJobInfo(boost::json::object{{"job_id", id},
                                                {"type", Job::name},
                                                {"status", "FINISHED"},
                                                {"status_detail", "RUN_TO_COMPLETION"},
                                                {"parameters", describedValueToJson(record)}});
        // The record is captured by value because each iteration's local ends before the checks
        // run.
        checks[id] = [record](const JobInfo& info) {
            const auto* rebuilt = recordOf<Job>(info.parameters);
            ASSERT_NE(rebuilt, nullptr) << info.type;
            EXPECT_EQ(*rebuilt, record) << info.type;
        };
    });
    // One that the double runs itself: its job information echoes the parameters sent.
    SwitchOnQuickJob quick({"MAIN:1:POT", PotentiostatCoupling::GALVANOSTATIC, 0.001, 2, 1}, {});
    // Actually runs the job on the double, so this entry comes from the double echoing what it was
    // sent rather than from addJobInfo.
    runSuccessfully(quick);
    const std::string quickId = quick.getLastJobInfo().job_id;
    // Captures quick by reference; it stays alive until the end of the test, after the list loop
    // has run the checks.
    checks[quickId] = [&](const JobInfo& info) {
        const auto* rebuilt = recordOf<SwitchOnQuickJob>(info.parameters);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(*rebuilt, quick.getParameters());
    };
    // The job's own last information must already carry typed parameters right after the run,
    // before any list is fetched.
    ASSERT_NE(recordOf<SwitchOnQuickJob>(quick.getLastJobInfo().parameters), nullptr);

    const auto list = link->getJobInfoList(false);
    ASSERT_TRUE(list.has_value()) << list.error().getMessageFormatted();
    std::size_t seen = 0;
    for (const JobInfo& info : *list) {
        if (const auto it = checks.find(info.job_id); it != checks.end()) {
            it->second(info);
            ++seen;
        }
    }
    // Every planted id plus the run job must be matched. A missing or mistyped id lowers the
    // count; an id listed twice raises it.
    EXPECT_EQ(seen, REGISTERED.size() + 1);
}

// A DC job is rebuilt from the job information of its dataset: record, meta data and stop conditions.
TEST(Registrations, EveryDcTechniqueIsRebuiltFromItsJobInformation) {
    // Counts the DcMeasurementJob types met in the registry; the expected count at the end must
    // follow any change to that set.
    std::size_t techniques = 0;
    forEachRegistered([&](auto* tag) {
        using Job = std::remove_pointer_t<decltype(tag)>;
        if constexpr (IsDcJob<Job>::value) {
            ++techniques;
            // Job information as the workstation reports it, with meta data and two stop
            // conditions on different dimensions.
            const boost::json::object info{
                {"job_id", "job-1"},
                {"type", Job::name},
                {"status", "FINISHED"},
                {"job_meta", boost::json::object{{"sample", "A1"}}},
                {"parameters", describedValueToJson(typename Job::Parameters{})},
                {"stop_conditions",
                 boost::json::parse(
                     R"([{"type": "max", "parameters": {"for_dimension": "current", "maximum": 0.1}},
                                        {"type": "min", "parameters": {"for_dimension": "voltage", "minimum": -1}}])")}};
            const JobInfo read = jobInfoFromJson(info);
            const auto* record = recordOf<Job>(read.parameters);
            ASSERT_NE(record, nullptr) << Job::name;
            // The list is copied to expected before being moved into the job, so the comparison is
            // made against what was read.
            StopConditionList conditions = read.stop_conditions;
            const StopConditionList expected = conditions;
            Job job(*record, read.job_meta, std::move(conditions));
            // The moved-from list must be empty, so the job constructor has to move from its
            // argument rather than copy it.
            EXPECT_TRUE(conditions.empty()) << Job::name;
            EXPECT_EQ(job.getStopConditions(), expected) << Job::name;
            EXPECT_EQ(job.getMetaData(), (MetaData{{"sample", "A1"}})) << Job::name;
            // A job built this way gets default options, neither bypassing the queue nor
            // discarding result data.
            EXPECT_FALSE(job.getJobOptions().bypass_queue);
            EXPECT_FALSE(job.getJobOptions().discard_result_data);
            // No callbacks are registered when a job is rebuilt from information alone.
            EXPECT_TRUE(job.getFeatures().getCallbacks().empty());
            EXPECT_EQ(job.getType(), 1);
            EXPECT_EQ(job.getParameters(), *record);
        }
    });
    // Also guards against the trait matching no types, which would let every check above pass
    // vacuously.
    EXPECT_EQ(techniques, 12u);
}

// Parameters are rebuilt only when the type is registered and parameters is an object. An empty
// type, array parameters, an unregistered type such as reboot, or an unknown name leave parameters
// null without throwing. A registered type with an incomplete object, however, throws its
// builder's error, here size_mismatch for ocv.
TEST(Registrations, JobInformationRebuildsParametersOnlyForATypeAndAnObject) {
    const JobInfo sleep = jobInfoFromJson(
        boost::json::parse(R"({"job_id": "j", "type": "sleep", "parameters": {"duration": 1.5}})"));
    ASSERT_NE(recordOf<SleepJob>(sleep.parameters), nullptr);
    EXPECT_EQ(recordOf<SleepJob>(sleep.parameters)->duration, 1.5);
    for (const char* json : {R"({"job_id": "j", "type": "", "parameters": {"duration": 1.5}})",
                             R"({"job_id": "j", "type": "sleep", "parameters": [1.5]})",
                             R"({"job_id": "j", "type": "reboot", "parameters": {}})",
                             R"({"job_id": "j", "type": "no_such_job", "parameters": {"duration": 1.5}})"})
        EXPECT_EQ(jobInfoFromJson(boost::json::parse(json)).parameters, nullptr) << json;
    EXPECT_EQ(thrownError([] {
                  jobInfoFromJson(boost::json::parse(R"({"job_id": "j", "type": "ocv", "parameters": {}})"));
              }),
              boost::json::make_error_code(boost::json::error::size_mismatch));
}
