/*
 * Checks the job class templates, the request body builder and the job parameter factory. Each
 * template instance shares one static name object. Records described with Boost.Describe are
 * written to JSON and to a detached XML "parameters" element, then read back. Parameterless jobs
 * get a separate parameter class for each job name. makeJobRequestObject writes its members in a
 * fixed order. The test job types are keyed on name arrays declared here and registered into a
 * local factory. Lookups match names exactly; malformed JSON throws boost::system::system_error
 * with a specific boost::json error code, while an unknown name gives an empty pointer.
 */
#include "varnel_link_json/jobs/common/jobrequest_json.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/jobparameterfactory.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Same record shape as the measurement job tests: a single described string member.
struct PotentiostatRecord {
    std::string potentiostat;
};
BOOST_DESCRIBE_STRUCT(PotentiostatRecord, (), (potentiostat))

struct DurationRecord {
    // Value-initialised members, so DurationRecord{} gives 0.0, false and 0 and the serializers
    // meet a double, a bool and a 64-bit unsigned.
    double duration{};
    bool quiet{};
    std::uint64_t repeats{};
};
BOOST_DESCRIBE_STRUCT(DurationRecord, (), (duration, quiet, repeats))

// Test-only texts: their addresses give classes of their own, apart from the library's job classes.
struct TestJobNames {
    static constexpr char SWITCH_OFF[] = "switch_off";
    static constexpr char SLEEP[] = "sleep";
    static constexpr char REBOOT[] = "reboot";
    static constexpr char SWITCH_ALL_OFF[] = "switch_all_off";
    // MEASURE is shared by MeasureTestJob and TextResultJob, which differ only in their result
    // type.
    static constexpr char MEASURE[] = "measure_integral";
};

using SwitchOffTestJob = MeasurementJobTemplate<PotentiostatRecord, &TestJobNames::SWITCH_OFF>;
using SleepTestJob = MeasurementJobTemplate<DurationRecord, &TestJobNames::SLEEP>;
using RebootTestJob = MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &TestJobNames::REBOOT>;
using SwitchAllOffTestJob =
    MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &TestJobNames::SWITCH_ALL_OFF>;

// Single-value job with a double result; its hook copies "result" when present, converting any
// JSON number with to_number<double>.
class MeasureTestJob
    : public SingleValueMeasurementJobTemplate<double, DurationRecord, &TestJobNames::MEASURE> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    void extractJobResult(const boost::json::object& message) override {
        if (const auto* result = message.if_contains("result"))
            jobResult = result->to_number<double>();
    }
};

// Same job name with a std::string result and a hook that reads nothing, used only to see the
// starting value of the result.
class TextResultJob
    : public SingleValueMeasurementJobTemplate<std::string, DurationRecord, &TestJobNames::MEASURE> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    void extractJobResult(const boost::json::object&) override {}
};

// XMLPrinter with no file and compact mode collects the text in memory without indentation; Accept
// prints only this element's subtree.
std::string print(const tinyxml2::XMLElement* element) {
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    return printer.CStr();
}

// Returns the code of a thrown system_error, or nullopt when buildFromJson returned, whether or
// not it built anything; other exception types pass through.
std::optional<boost::system::error_code> buildError(const JobParameterFactory& factory, const char* type,
                                                    const char* json) {
    try {
        (void)factory.buildFromJson(type, boost::json::parse(json));
    } catch (const boost::system::system_error& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace

// Two jobs of one type, built with different records, meta data and options, still share one name
// object: getName returns a reference to the static member name.
TEST(JobTemplate, TheJobTypeTextIsOneObjectPerJobType) {
    const SwitchOffTestJob a(PotentiostatRecord{"MAIN:1:POT"}, JobOptions{});
    SwitchOffTestJob b(PotentiostatRecord{"XRC:1:EXT2:POT"}, {{"k", "v"}}, JobOptions{true, true});
    EXPECT_EQ(&a.getName(), &b.getName());
    EXPECT_EQ(&a.getName(), &SwitchOffTestJob::name);
    EXPECT_EQ(a.getName(), "switch_off");
    EXPECT_EQ(b.getParameters().potentiostat, "XRC:1:EXT2:POT");
    EXPECT_EQ(b.getMetaData().at("k"), "v");
    EXPECT_TRUE(b.getJobOptions().bypass_queue && b.getJobOptions().discard_result_data);
    // The single-value template keeps the name and the type value 2 of the plain template.
    const MeasureTestJob derived(DurationRecord{}, JobOptions{});
    EXPECT_EQ(derived.getName(), "measure_integral");
    EXPECT_EQ(derived.getType(), 2);
}

TEST(JobTemplate, JobNamesKeepTheirWireTexts) {
    // Eight bytes, the last being '/'; the loop checks only this prefix and each name's length,
    // from 26 to 31 bytes, not the full text.
    constexpr std::string_view prefix = "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/";
    for (const char* text : {JobNames::GET_CALIBRATION_DATA_JOB_NAME, JobNames::SET_CALIBRATION_DATA_JOB_NAME,
                             JobNames::GET_MESH_JSON_FILE_JOB_NAME, JobNames::SET_MESH_JSON_FILE_JOB_NAME,
                             JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME}) {
        EXPECT_EQ(std::string_view(text).substr(0, 8), prefix) << text;
        EXPECT_GE(std::strlen(text), 26u);
        EXPECT_LE(std::strlen(text), 31u);
    }
    EXPECT_EQ(std::strlen(JobNames::GET_MESH_JSON_FILE_JOB_NAME), 26u);
    EXPECT_EQ(std::strlen(JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME), 31u);
    EXPECT_STREQ(JobNames::EIS_GENERATE_JOB_NAME, "eis");
    EXPECT_STREQ(JobNames::STEADYSTAIRS_JOB_NAME, "steady_stairs");
    EXPECT_STREQ(JobNames::GET_DATETIME_NAME, "get_date_time");
    EXPECT_STREQ(JobNames::GEIS_VA_GENERATE_JOB_NAME, "geis_va");
}

// Two parameterless job types each build an empty "parameters" object, but their ParameterObject
// classes are distinct, so a dynamic_cast tells them apart.
TEST(JobTemplate, ParameterlessJobTypesHaveDistinctParameterObjects) {
    const RebootTestJob reboot;
    const SwitchAllOffTestJob allOff(JobOptions{true, false});
    EXPECT_EQ(reboot.getParameterObject(), boost::json::object{});
    EXPECT_TRUE(allOff.getJobOptions().bypass_queue);

    const std::shared_ptr<MeasurementParameters> object =
        RebootTestJob::ParameterObject::fromXmlElement(nullptr);
    ASSERT_TRUE(object);
    EXPECT_NE(dynamic_cast<RebootTestJob::ParameterObject*>(object.get()), nullptr);
    EXPECT_EQ(dynamic_cast<SwitchAllOffTestJob::ParameterObject*>(object.get()), nullptr);

    tinyxml2::XMLDocument doc;
    VXml::XmlSerializer serializer;
    serializer.document = &doc;
    object->acceptSerializer(serializer);
    ASSERT_NE(serializer.result, nullptr);
    EXPECT_EQ(print(serializer.result), "<parameters/>");
    EXPECT_EQ(serializer.result->Parent(), nullptr); // left for the caller to attach
}

TEST(JobTemplate, GenericParameterFormsRoundTrip) {
    // The largest 64-bit value checks that repeats is not routed through a double. JSON writes 0.1
    // as 1E-1, while XML writes it as 0.1.
    const SleepTestJob job(DurationRecord{0.1, true, 18446744073709551615u}, JobOptions{});
    EXPECT_EQ(boost::json::serialize(job.getParameterObject()),
              R"({"duration":1E-1,"quiet":true,"repeats":18446744073709551615})");

    tinyxml2::XMLDocument doc;
    VXml::XmlSerializer serializer;
    serializer.document = &doc;
    SleepTestJob::ParameterObject(job.getParameters()).acceptSerializer(serializer);
    EXPECT_EQ(print(serializer.result),
              "<parameters><duration>0.1</duration><quiet>true</quiet><repeats>18446744073709551615</repeats>"
              "</parameters>");
    // Reading the element just written must give back every member exactly, including the full
    // 64-bit repeats.
    const auto back = SleepTestJob::ParameterObject::fromXmlElement(serializer.result);
    const auto* record = dynamic_cast<const SleepTestJob::ParameterObject*>(back.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->duration, 0.1);
    EXPECT_TRUE(record->quiet);
    EXPECT_EQ(record->repeats, 18446744073709551615u);
}

// Before any result arrives, getJobResult holds a value-initialised result: 0.0 for double, "" for
// std::string.
TEST(JobTemplate, SingleValueResultStartsValueInitialised) {
    MeasureTestJob measure(DurationRecord{}, JobOptions{});
    EXPECT_EQ(measure.getJobResult(), 0.0);
    EXPECT_EQ(TextResultJob(DurationRecord{}, JobOptions{}).getJobResult(), "");
    measure.processJobResult(boost::json::parse(R"({"result": 2.5})").as_object());
    EXPECT_EQ(measure.getJobResult(), 2.5);
}

// The body is "do", then "job" with type, parameters, stop_conditions and job_meta in that order,
// then "bypass_queue" and "discard_result_data" only when true.
TEST(JobRequest, BodyHasTheFixedMemberOrder) {
    const SwitchOffTestJob job(PotentiostatRecord{"MAIN:1:POT"}, JobOptions{});
    const auto build = [&](std::string_view path, const JobOptions& options) {
        return boost::json::serialize(makeJobRequestObject(path, job.getName(), job.getParameterObject(),
                                                           job.getStopConditionsArray(),
                                                           job.getMetaDataObject(), options));
    };
    const std::string job_part = R"("job":{"type":"switch_off","parameters":{"potentiostat":"MAIN:1:POT"},)"
                                 R"("stop_conditions":[],"job_meta":{}})";
    EXPECT_EQ(build("/job/start", {}), R"({"do":"/job/start",)" + job_part + "}");
    EXPECT_EQ(build("/job/check_parameters", {}), R"({"do":"/job/check_parameters",)" + job_part + "}");
    EXPECT_EQ(build("/job/start", {true, true}),
              R"({"do":"/job/start",)" + job_part + R"(,"bypass_queue":true,"discard_result_data":true})");
    EXPECT_EQ(build("/job/start", {false, true}),
              R"({"do":"/job/start",)" + job_part + R"(,"discard_result_data":true})");

    // Empty braces for stop conditions, meta data and options still produce an empty array and an
    // empty object, and no option members.
    const RebootTestJob reboot;
    const boost::json::object rebootRequest =
        makeJobRequestObject("/job/start", reboot.getName(), reboot.getParameterObject(), {}, {}, {});
    EXPECT_EQ(boost::json::serialize(rebootRequest),
              R"({"do":"/job/start","job":{"type":"reboot","parameters":{},"stop_conditions":[],)"
              R"("job_meta":{}}})");
}

TEST(JobParameterFactory, RegisteredJobsRebuildTheirParameterObjects) {
    // getInstance returns one process-wide object, while the local factory below is separate.
    EXPECT_EQ(&JobParameterFactory::getInstance(), &JobParameterFactory::getInstance());
    // The library's own registrations are there from the start; test jobs under the same names replace them.
    JobParameterFactory factory;
    const std::size_t registered = factory.size();
    // Both test names are already registered by the library, so replacing them leaves the count
    // unchanged.
    registerBuildersInFactory<SwitchOffTestJob, SleepTestJob>(&factory);
    EXPECT_EQ(factory.size(), registered);

    // The extra "comment" key is ignored when building from JSON.
    const auto offJson = boost::json::parse(R"({"potentiostat": "MAIN:1:POT", "comment": 1})");
    const auto off = factory.buildFromJson("switch_off", offJson);
    const auto* offRecord = dynamic_cast<const SwitchOffTestJob::ParameterObject*>(off.get());
    ASSERT_NE(offRecord, nullptr);
    EXPECT_EQ(offRecord->potentiostat, "MAIN:1:POT");

    // JSON reading is strict: missing members give size_mismatch, a string where a double belongs
    // gives not_number, and null instead of an object gives not_object.
    EXPECT_EQ(buildError(factory, "sleep", R"({})"), boost::json::error::size_mismatch);
    EXPECT_EQ(buildError(factory, "sleep", R"({"duration": "5", "quiet": true, "repeats": 1})"),
              boost::json::error::not_number);
    EXPECT_EQ(buildError(factory, "sleep", R"(null)"), boost::json::error::not_object);
    // Names match exactly. A different case, a trailing space, an empty name or an unregistered
    // name returns an empty pointer from both builders, even with a null element.
    for (const char* unknown : {"SLEEP", "sleep ", "", "calibrate"}) {
        EXPECT_FALSE(factory.buildFromJson(unknown, boost::json::parse(R"({"duration": 1})"))) << unknown;
        EXPECT_FALSE(factory.buildFromXml(unknown, nullptr)) << unknown;
    }

    tinyxml2::XMLDocument doc;
    // XML reading is lenient: the missing "quiet" and "repeats" keep their defaults and the
    // unknown element is ignored, unlike the JSON path.
    ASSERT_EQ(doc.Parse("<parameters><duration>2.5</duration><unknown/></parameters>"),
              tinyxml2::XML_SUCCESS);
    const auto fromXml = factory.buildFromXml("sleep", doc.RootElement());
    const auto* sleepRecord = dynamic_cast<const SleepTestJob::ParameterObject*>(fromXml.get());
    ASSERT_NE(sleepRecord, nullptr);
    EXPECT_EQ(sleepRecord->duration, 2.5);
    EXPECT_FALSE(sleepRecord->quiet);

    // A later registration under the same name wins; the number of entries stays.
    factory.registerBuilder(
        "sleep", [](const boost::json::value&) { return std::shared_ptr<MeasurementParameters>(); },
        [](tinyxml2::XMLElement*) { return std::shared_ptr<MeasurementParameters>(); });
    // Re-registering "sleep" swaps both builders but adds no entry; the new ones return empty
    // pointers.
    EXPECT_EQ(factory.size(), registered);
    EXPECT_FALSE(factory.buildFromJson("sleep", boost::json::parse(R"({})")));
    EXPECT_FALSE(factory.buildFromXml("sleep", doc.RootElement()));
}
