/*
 * Checks how a measurement job keeps track of its last run and builds its request data. It covers
 * the last-job information before any run and after setFailed, which statuses count as success,
 * how meta data and stop conditions are written to JSON, how job options reach a start body, and
 * how processJobResult reads the "job_info" member before calling the result hook. A counting
 * subclass records each hook call and the message it got. This lets the tests tell whether bad or
 * missing information stopped the hook. Helpers make a job on one potentiostat record, parse
 * message texts, create one max and one min condition, and assemble a start body from the job's
 * getters.
 */
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/common/jobrequest_json.h"
#include "varnel_link_json/jobs/measurementjob.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Parameter record for the test job type; BOOST_DESCRIBE_STRUCT lists its one member so the
// template can write it as the "parameters" object, seen below as {"potentiostat":"MAIN:1:POT"}.
struct PotentiostatRecord {
    std::string potentiostat;
};
BOOST_DESCRIBE_STRUCT(PotentiostatRecord, (), (potentiostat))

struct TestJobNames {
    // A template argument must be the address of an object with linkage, not a string literal, so
    // the name is a static constexpr array; its text becomes getName() and the request's "type".
    static constexpr char SWITCH_OFF[] = "switch_off";
};

// Counts the calls of the result hook so that the order of processing can be checked.
class CountingJob : public MeasurementJobTemplate<PotentiostatRecord, &TestJobNames::SWITCH_OFF> {
public:
    using MeasurementJobTemplate::MeasurementJobTemplate;
    // Overrides the result hook only to count calls and keep the message, so a test can see
    // whether processJobResult got this far and with which message.
    void extractJobResult(const boost::json::object& message) override {
        ++extractCalls;
        lastMessage = message;
    }
    // Starts at zero for each job; tests compare it with the number of processJobResult calls
    // expected to reach the hook.
    int extractCalls = 0;
    boost::json::object lastMessage;
};

// Returns a new job by value, so each test starts with zero hook calls and default last-job
// information.
CountingJob makeJob(const JobOptions& options = {}) {
    return CountingJob(PotentiostatRecord{"MAIN:1:POT"}, options);
}

// Each text passed here is a JSON object; as_object throws for any other kind of value.
boost::json::object message(const char* json) {
    return boost::json::parse(json).as_object();
}

// The limit 0.1 for "current" comes back in the stop-condition test as "maximum":1E-1.
std::shared_ptr<AbstractStopCondition> maxCondition() {
    return std::make_shared<MaxStopCondition>(MaxLimitStopConditionParameters{"current", 0.1});
}
std::shared_ptr<AbstractStopCondition> minCondition() {
    return std::make_shared<MinStopCondition>(MinLimitStopConditionParameters{"voltage", -1.0});
}

// The body the session sends for a start, gathered from the job in the session's order.
boost::json::object startRequest(const AbstractMeasurementJob& job, std::string_view path = "/job/start") {
    const JobOptions& options = job.getJobOptions();
    const boost::json::object meta = job.getMetaDataObject();
    const boost::json::array stops = job.getStopConditionsArray();
    const boost::json::object parameters = job.getParameterObject();
    // The expected strings show the layout this produces: "do", then "job" holding type,
    // parameters, stop_conditions and job_meta, then only those options that are true.
    return makeJobRequestObject(path, job.getName(), parameters, stops, meta, options);
}

} // namespace

// Before any run the job reports UNKNOWN with detail FAILED_TO_CREATE and an empty job id, and
// wasSuccessful is false. The error text is a placeholder, and getType gives 2 for this template.
TEST(MeasurementJob, ANewJobHasNotRunYet) {
    const CountingJob job = makeJob();
    EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::UNKNOWN);
    EXPECT_FALSE(job.wasSuccessful());
    EXPECT_EQ(job.getLastJobErrorMessage(), "no error occoured");
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::FAILED_TO_CREATE);
    EXPECT_EQ(job.getLastJobInfo().job_id, "");
    EXPECT_EQ(job.getType(), 2);
    EXPECT_TRUE(job.getStopConditions().empty());
}

// This constructor takes the record, a meta-data map and options. setFailed fills status, detail
// and error, but leaves the job id and the three time stamps empty.
TEST(MeasurementJob, SetFailedMarksTheLastInformationFailed) {
    CountingJob job(PotentiostatRecord{"P"}, {{"sample", "A"}}, JobOptions{});
    job.setFailed(ErrorObject(ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED,
                              "no network connection has been established yet"),
                  JobStatusDetailEnum::NOT_CONNECTED);
    const JobInfo& info = job.getLastJobInfo();
    EXPECT_EQ(info.status, JobStatusEnum::FAILED);
    EXPECT_EQ(info.status_detail, JobStatusDetailEnum::NOT_CONNECTED);
    EXPECT_EQ(info.error.code, ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
    EXPECT_EQ(job.getLastJobErrorMessage(), "no network connection has been established yet");
    EXPECT_EQ(info.job_id, "");
    EXPECT_TRUE(info.created.empty() && info.started.empty() && info.ended.empty());
    EXPECT_TRUE(info.job_meta.empty()); // the job's own meta data are not the record's
    EXPECT_EQ(job.getMetaData().size(), 1u);
}

// Steps through status values 0 to 5: wasSuccessful must be true for FINISHED alone, and
// getLastJobStatus must echo whatever was set.
TEST(MeasurementJob, OnlyFinishedIsSuccess) {
    for (int status = 0; status <= 5; ++status) {
        CountingJob job = makeJob();
        JobInfo info;
        info.status = static_cast<JobStatusEnum>(status);
        job.setLastJobInfo(info);
        EXPECT_EQ(job.wasSuccessful(), info.status == JobStatusEnum::FINISHED) << info.getStatusString();
        EXPECT_EQ(job.getLastJobStatus(), info.status);
    }
}

// Passing each getter's own result back to its setter must change nothing. This would break if a
// setter emptied its member before copying from an argument that refers to that same member.
TEST(MeasurementJob, SettingItsOwnInformationOrMetaDataChangesNothing) {
    CountingJob job = makeJob();
    const char* info = R"({"job_id": "j1", "status": "RUNNING", "job_meta": {"a": "b"}})";
    // Feeding a "job_info" object through processJobResult is how this test gets non-default
    // information into the job.
    job.processJobResult(boost::json::object{{"job_info", boost::json::parse(info)}});
    job.setLastJobInfo(job.getLastJobInfo());
    EXPECT_EQ(jobInfoToJson(job.getLastJobInfo()), jobInfoToJson(jobInfoFromJson(message(info))));
    job.setMetaData({{"k", "v"}});
    job.setMetaData(job.getMetaData());
    EXPECT_EQ(job.getMetaData(), (std::map<std::string, std::string>{{"k", "v"}}));
    job.setStopConditions({maxCondition()});
    job.setStopConditions(job.getStopConditions());
    EXPECT_EQ(job.getStopConditions().size(), 1u);
}

// The meta data live in a std::map, so getMetaDataObject writes keys sorted ("operator" before
// "sample") whatever order they were inserted in.
TEST(MeasurementJob, MetaDataAreWrittenInKeyOrder) {
    CountingJob job = makeJob();
    job.getMetaData()["sample"] = "S1";
    job.getMetaData()["operator"] = "me";
    EXPECT_EQ(boost::json::serialize(job.getMetaDataObject()), R"({"operator":"me","sample":"S1"})");
    job.getMetaData().erase("sample");
    EXPECT_EQ(boost::json::serialize(job.getMetaDataObject()), R"({"operator":"me"})");
    job.setMetaData({});
    EXPECT_EQ(job.getMetaDataObject(), boost::json::object{});
}

TEST(MeasurementJob, StopConditionsAreWrittenInListOrderSkippingEmptyEntries) {
    CountingJob job = makeJob();
    // The null middle entry stays in the job's list but is left out of the JSON array, which holds
    // two objects.
    const StopConditionList list = {maxCondition(), nullptr, minCondition()};
    job.setStopConditions(list);
    EXPECT_EQ(job.getStopConditions()[0], list[0]); // shared, not copied
    EXPECT_EQ(boost::json::serialize(job.getStopConditionsArray()),
              R"([{"type":"max","parameters":{"for_dimension":"current","maximum":1E-1}},)"
              R"({"type":"min","parameters":{"for_dimension":"voltage","minimum":-1E0}}])");
    job.clearStopConditions();
    EXPECT_EQ(job.getStopConditionsArray(), boost::json::array{});
    EXPECT_EQ(list.size(), 3u);
    // A count of one means clearStopConditions released the job's shared references; the caller's
    // list still has all three entries.
    EXPECT_EQ(list[0].use_count(), 1);
}

// Options are read each time a body is built: {true, false} adds only "bypass_queue", {false,
// true} adds only "discard_result_data", and false options are omitted.
TEST(MeasurementJob, OptionsChangedAfterConstructionGoWithTheNextStart) {
    CountingJob job = makeJob(JobOptions{true, false});
    EXPECT_EQ(boost::json::serialize(startRequest(job)),
              R"({"do":"/job/start","job":{"type":"switch_off","parameters":{"potentiostat":"MAIN:1:POT"},)"
              R"("stop_conditions":[],"job_meta":{}},"bypass_queue":true})");
    job.setJobOptions(JobOptions{false, true});
    EXPECT_EQ(boost::json::serialize(startRequest(job)),
              R"({"do":"/job/start","job":{"type":"switch_off","parameters":{"potentiostat":"MAIN:1:POT"},)"
              R"("stop_conditions":[],"job_meta":{}},"discard_result_data":true})");
}

// Success comes from the "job_info" read first, while the hook receives the whole message, "type"
// and "result" included.
TEST(MeasurementJob, ProcessJobResultReadsTheFinalInformationThenTheResult) {
    CountingJob job = makeJob();
    const auto done = message(R"({"type": "JOB_DONE", "result": 1,
        "job_info": {"job_id": "j9", "status": "FINISHED", "status_detail": "RUN_TO_COMPLETION"}})");
    job.processJobResult(done);
    EXPECT_TRUE(job.wasSuccessful());
    EXPECT_EQ(job.getLastJobInfo().job_id, "j9");
    EXPECT_EQ(job.extractCalls, 1);
    EXPECT_EQ(job.lastMessage, done);
}

TEST(MeasurementJob, ProcessJobResultWithoutUsableInformationKeepsTheLastOne) {
    // A missing "job_info", or one that is a string or a number, leaves the previous information
    // as it was, yet the hook is still called.
    for (const char* json : {R"({"type": "JOB_DONE"})", R"({"job_info": "DONE"})", R"({"job_info": 1})"}) {
        CountingJob job = makeJob();
        job.processJobResult(message(R"({"job_info": {"job_id": "j1", "status": "RUNNING"}})"));
        const std::string before = boost::json::serialize(jobInfoToJson(job.getLastJobInfo()));
        job.processJobResult(message(json));
        EXPECT_EQ(boost::json::serialize(jobInfoToJson(job.getLastJobInfo())), before) << json;
        EXPECT_EQ(job.extractCalls, 2) << json;
    }
    CountingJob job = makeJob();
    job.processJobResult(message(R"({"job_info": {"job_id": "j1", "status": "RUNNING"}})"));
    // Here "job_info" is an object but "job_id" is a number; this resets the information to its
    // defaults, UNKNOWN and FAILED_TO_CREATE, instead of keeping the RUNNING record.
    job.processJobResult(message(R"({"job_info": {"job_id": 5, "status": "FINISHED"}})"));
    EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::UNKNOWN);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::FAILED_TO_CREATE);
}

// A non-string value inside "job_meta" does not throw. Instead the job ends FAILED with
// RUNTIME_ERROR and JSON_MALFORMED, keeps job id "j1", and the hook is skipped.
TEST(MeasurementJob, UnreadableFinalInformationEndsTheJobFailedWithoutThrowing) {
    CountingJob job = makeJob();
    job.processJobResult(message(R"({"job_info": {"job_id": "j1", "status": "RUNNING"}})"));
    EXPECT_NO_THROW(job.processJobResult(
        message(R"({"job_info": {"job_id": "j1", "status": "FINISHED", "job_meta": {"k": 3}}})")));
    EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::FAILED);
    EXPECT_EQ(job.getLastJobInfo().status_detail, JobStatusDetailEnum::RUNTIME_ERROR);
    EXPECT_EQ(job.getLastJobInfo().error.code, ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(job.getLastJobInfo().job_id, "j1");
    EXPECT_EQ(job.extractCalls, 1); // only the first, successful call reached the result hook
}

// Destroying the job through a base-class pointer relies on AbstractMeasurementJob having a
// virtual destructor.
TEST(MeasurementJob, DestroyedThroughTheInterface) {
    std::unique_ptr<AbstractMeasurementJob> job = std::make_unique<CountingJob>(makeJob());
    EXPECT_EQ(job->getName(), "switch_off");
    job.reset();
}
