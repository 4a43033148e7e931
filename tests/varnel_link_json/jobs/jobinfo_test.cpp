/*
 * Tests JobInfo, a job record of status, status detail, times, metadata, error, parameters, stop
 * conditions and options, together with jobInfoToJson and jobInfoFromJson. sampleRecord builds one
 * fully filled record that several tests use as a baseline, and expectDefault lists what a default
 * record holds. Reading is lenient at the top level: without a string job_id the whole record
 * stays default, and unknown texts, unbuildable entries and wrongly typed members fall back to
 * defaults, while a few wrong inner values throw. Writing emits a fixed member order, and a round
 * trip keeps the plain fields.
 */
#include "json_common/logging/errorobject_json.h"
#include "varnel_link_json/jobs/common/jobinfo.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Parameters with an empty serializer, so a record can hold a non-null parameters object.
class AnyParameters : public MeasurementParameters {
public:
    void acceptSerializer(VXml::XmlSerializer&) const override {}
};

// Returns a new record on each call, so a test can change one copy and compare it with a fresh
// baseline.
JobInfo sampleRecord() {
    return JobInfo("j-17", JobStatusEnum::RUNNING, JobStatusDetailEnum::NOT_FINISHED, "c", "s", "e",
                   {{"sample", "A"}, {"operator", "B"}},
                   ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "x {0}", std::string("p")), "cv",
                   std::make_shared<AnyParameters>(),
                   {std::make_shared<MaxStopCondition>(MaxLimitStopConditionParameters{"current", 0.1})},
                   JobOptions{true, false});
}

// Returns nullopt when reading succeeds, so that case stays apart from any error code.
std::optional<boost::system::error_code> readError(const char* json) {
    try {
        (void)jobInfoFromJson(boost::json::parse(json));
    } catch (const boost::system::system_error& e) {
        return e.code();
    }
    return std::nullopt;
}

// Status UNKNOWN, detail FAILED_TO_CREATE, a default ErrorObject, empty texts and maps, no
// parameters, no stop conditions and default options.
void expectDefault(const JobInfo& info) {
    EXPECT_EQ(info.job_id, "");
    EXPECT_EQ(info.status, JobStatusEnum::UNKNOWN);
    EXPECT_EQ(info.status_detail, JobStatusDetailEnum::FAILED_TO_CREATE);
    EXPECT_EQ(info.error, ErrorObject());
    EXPECT_TRUE(info.created.empty() && info.started.empty() && info.ended.empty() && info.type.empty());
    EXPECT_TRUE(info.job_meta.empty());
    EXPECT_FALSE(info.parameters);
    EXPECT_TRUE(info.stop_conditions.empty());
    EXPECT_EQ(info.options, JobOptions{});
}

} // namespace

TEST(JobInfo, DefaultRecord) {
    const JobInfo info;
    expectDefault(info);
    EXPECT_EQ(info.getStatusString(), "UNKNOWN");
    EXPECT_EQ(info.getStatusDetailString(), "FAILED_TO_CREATE");
    EXPECT_EQ(info.error.message, "no error occoured");
    EXPECT_FALSE(info.getParameterObject());
}

TEST(JobInfo, SetFailedChangesOnlyStatusDetailAndError) {
    JobInfo info = sampleRecord();
    ErrorObject error(ErrorCodeEnum::CONNECTION_WAS_CLOSED, "closed {0}", std::string("now"));
    // Arguments are the error, then the detail, then the status.
    info.setFailed(std::move(error), JobStatusDetailEnum::CONNECTION_LOSS, JobStatusEnum::FAILED);
    EXPECT_EQ(info.status, JobStatusEnum::FAILED);
    EXPECT_EQ(info.status_detail, JobStatusDetailEnum::CONNECTION_LOSS);
    EXPECT_EQ(info.error.code, ErrorCodeEnum::CONNECTION_WAS_CLOSED);
    EXPECT_EQ(info.error.message_parameters.size(), 1u);
    // A fresh sample is the baseline because info has already been changed.
    const JobInfo before = sampleRecord();
    EXPECT_EQ(info.job_id, before.job_id);
    EXPECT_EQ(info.type, before.type);
    EXPECT_EQ(info.created, before.created);
    EXPECT_EQ(info.job_meta, before.job_meta);
    EXPECT_TRUE(error.message.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_TRUE(error.message_parameters.empty());
}

// The copy holds the same stop-condition pointers, while giving the copy a new parameters object
// leaves the original's untouched.
TEST(JobInfo, CopiesShareStopConditionsButNotTheParameterSlot) {
    const JobInfo first = sampleRecord();
    JobInfo copy = first;
    copy.parameters = std::make_shared<AnyParameters>();
    EXPECT_NE(copy.parameters, first.parameters);
    EXPECT_EQ(copy.stop_conditions.at(0), first.stop_conditions.at(0));
    // Self-assignment must keep the record as it was.
    copy = copy; // self-assignment leaves it as it was
    EXPECT_EQ(copy.job_id, "j-17");
}

TEST(JobInfo, EveryStatusAndDetailMapsToItsNameAndBack) {
    // Statuses 0 to 5 and details 0 to 9 are each written as a name and read back to the same
    // value.
    for (int v = 0; v <= 5; ++v) {
        JobInfo info;
        info.job_id = "id";
        info.status = static_cast<JobStatusEnum>(v);
        const JobInfo back = jobInfoFromJson(boost::json::value(jobInfoToJson(info)));
        EXPECT_EQ(back.status, info.status) << info.getStatusString();
    }
    for (int v = 0; v <= 9; ++v) {
        JobInfo info;
        info.job_id = "id";
        info.status_detail = static_cast<JobStatusDetailEnum>(v);
        const JobInfo back = jobInfoFromJson(boost::json::value(jobInfoToJson(info)));
        EXPECT_EQ(back.status_detail, info.status_detail) << info.getStatusDetailString();
    }
    // Values just outside those ranges make the name getters throw std::logic_error.
    JobInfo outside;
    outside.status = static_cast<JobStatusEnum>(6);
    outside.status_detail = static_cast<JobStatusDetailEnum>(-1);
    EXPECT_THROW((void)outside.getStatusString(), std::logic_error);
    EXPECT_THROW((void)outside.getStatusDetailString(), std::logic_error);
}

// A job_id that is absent, not a string or null, or a root that is not an object, makes the whole
// result default; a valid status alongside is ignored.
TEST(JobInfoJson, WithoutAStringJobIdTheRecordIsDefault) {
    for (const char* json :
         {R"({})", R"({"job_id": 7, "status": "RUNNING"})", R"({"job_id": null, "status": "RUNNING"})",
          R"([{"job_id": "x"}])", R"("x")", "null", "3"})
        expectDefault(jobInfoFromJson(boost::json::parse(json)));
}

TEST(JobInfoJson, OnlyAJobId) {
    const JobInfo info = jobInfoFromJson(boost::json::parse(R"({"job_id": "abc"})"));
    EXPECT_EQ(info.job_id, "abc");
    JobInfo expected;
    expected.job_id = "abc";
    // The written JSON of the read record equals that of a default record with only the id set.
    EXPECT_EQ(jobInfoToJson(info), jobInfoToJson(expected));
    EXPECT_FALSE(info.parameters);
    EXPECT_TRUE(info.stop_conditions.empty());
}

TEST(JobInfoJson, StatusTextsMustMatchExactly) {
    struct Case {
        const char* status;
        JobStatusEnum expected;
    };
    // Only the exact upper-case text is recognised; other case, a cut or extended name, or a
    // number gives UNKNOWN.
    const Case cases[] = {{R"("RUNNING")", JobStatusEnum::RUNNING},
                          {R"("running")", JobStatusEnum::UNKNOWN},
                          {R"("RUNNIN")", JobStatusEnum::UNKNOWN},
                          {R"("RUNNINGG")", JobStatusEnum::UNKNOWN},
                          {"2", JobStatusEnum::UNKNOWN},
                          {R"("DELETED")", JobStatusEnum::DELETED}};
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"job_id": "a", "status": )") + c.status + "}";
        EXPECT_EQ(jobInfoFromJson(boost::json::parse(json)).status, c.expected) << c.status;
    }
    // A detail text with a trailing underscore is not recognised, so the default FAILED_TO_CREATE
    // stays.
    EXPECT_EQ(jobInfoFromJson(boost::json::parse(R"({"job_id": "a", "status_detail": "RUN_TO_COMPLETION_"})"))
                  .status_detail,
              JobStatusDetailEnum::FAILED_TO_CREATE);
    EXPECT_EQ(jobInfoFromJson(boost::json::parse(R"({"job_id": "a", "status_detail": "CONNECTION_LOSS"})"))
                  .status_detail,
              JobStatusDetailEnum::CONNECTION_LOSS);
}

TEST(JobInfoJson, StopConditionsKeepOnlyTheBuildableEntries) {
    const JobInfo info = jobInfoFromJson(boost::json::parse(R"({"job_id": "a", "stop_conditions": [
        {"type": "max", "parameters": {"for_dimension": "current", "maximum": 0.1}},
        {"type": "no_such_kind", "parameters": {}},
        5,
        {"type": "min"},
        {"type": 3, "parameters": {}}]})"));
    // Only the max entry survives. The unknown type, the non-object entry, the entry without
    // parameters and the numeric type are dropped without error.
    ASSERT_EQ(info.stop_conditions.size(), 1u);
    EXPECT_EQ(info.stop_conditions[0]->getName(), "max");
    // A known type whose parameters do not fit is not dropped but throws size_mismatch.
    EXPECT_EQ(readError(R"({"job_id": "a",
                            "stop_conditions": [{"type": "min", "parameters": {"minimum": 1}}]})"),
              boost::json::error::size_mismatch);
}

// An empty type, a type with no registered builder or a parameters value that is not an object
// each leave parameters null.
TEST(JobInfoJson, ParametersNeedATypeAnObjectAndARegisteredBuilder) {
    for (const char* json : {R"({"job_id": "a", "type": "", "parameters": {"duration": 1.5}})",
                             R"({"job_id": "a", "type": "no_such_job", "parameters": {"duration": 1.5}})",
                             R"({"job_id": "a", "type": "no_such_job", "parameters": [1]})"})
        EXPECT_FALSE(jobInfoFromJson(boost::json::parse(json)).parameters) << json;
}

TEST(JobInfoJson, MetaDataMustBeTexts) {
    EXPECT_EQ(jobInfoFromJson(boost::json::parse(R"({"job_id": "a", "job_meta": {"k": "v"}})")).job_meta,
              (std::map<std::string, std::string>{{"k", "v"}}));
    // A job_meta that is not an object gives empty metadata, but a non-text value inside an object
    // throws not_string.
    EXPECT_TRUE(jobInfoFromJson(boost::json::parse(R"({"job_id": "a", "job_meta": "k"})")).job_meta.empty());
    EXPECT_EQ(readError(R"({"job_id": "a", "job_meta": {"k": 3}})"), boost::json::error::not_string);
}

TEST(JobInfoJson, OptionsAndErrorAreReadLeniently) {
    const JobInfo info = jobInfoFromJson(boost::json::parse(
        R"({"job_id": "a", "options": {"bypass_queue": true, "discard_result_data": "true"}, "error": 5})"));
    EXPECT_TRUE(info.options.bypass_queue);
    // The text "true" is not a boolean, so discard_result_data keeps its default false.
    EXPECT_FALSE(info.options.discard_result_data);
    // An error member that is not an object leaves the default ErrorObject.
    EXPECT_EQ(info.error, ErrorObject());
    const JobInfo malformed =
        jobInfoFromJson(boost::json::parse(R"({"job_id": "a", "error": {"number": "x"}})"));
    // A malformed error object gives an error with code UNKNOWN_ERR.
    EXPECT_EQ(malformed.error.code, ErrorCodeEnum::UNKNOWN_ERR);
}

TEST(JobInfoJson, WritesTheFixedMemberOrderAndReadsBack) {
    const JobInfo info;
    const boost::json::object written = jobInfoToJson(info);
    std::string keys;
    for (const auto& member : written)
        keys += std::string(member.key()) + ",";
    // A default record writes these ten members in this order; parameters and stop_conditions are
    // not among them.
    EXPECT_EQ(keys, "job_id,status,status_detail,type,created,started,ended,error,options,job_meta,");
    EXPECT_EQ(written.at("status").as_string(), "UNKNOWN");
    EXPECT_EQ(written.at("status_detail").as_string(), "FAILED_TO_CREATE");
    EXPECT_EQ(written.at("error"), boost::json::value_from(ErrorObject()));
    EXPECT_EQ(written.at("options"), boost::json::object{});
    EXPECT_EQ(written.at("job_meta"), boost::json::object{});

    const JobInfo sample = sampleRecord();
    const boost::json::object full = jobInfoToJson(sample);
    // Metadata is written in key order, so "operator" comes before "sample".
    EXPECT_EQ(boost::json::serialize(full.at("job_meta")), R"({"operator":"B","sample":"A"})");
    // Only the true bypass_queue is written; the false discard_result_data is left out.
    EXPECT_EQ(full.at("options"), boost::json::parse(R"({"bypass_queue": true})"));
    // Reading back the written object restores the plain fields and the error; parameters and stop
    // conditions are not compared.
    const JobInfo back = jobInfoFromJson(full);
    EXPECT_EQ(back.job_id, sample.job_id);
    EXPECT_EQ(back.status, sample.status);
    EXPECT_EQ(back.status_detail, sample.status_detail);
    EXPECT_EQ(back.created, sample.created);
    EXPECT_EQ(back.started, sample.started);
    EXPECT_EQ(back.ended, sample.ended);
    EXPECT_EQ(back.type, sample.type);
    EXPECT_EQ(back.job_meta, sample.job_meta);
    EXPECT_EQ(back.error, sample.error);
    EXPECT_EQ(back.options, sample.options);
}
