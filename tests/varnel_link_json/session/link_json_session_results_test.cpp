// Result data of finished jobs: finding the JOB_RESULT resource, reading its header and decoding it.

#include "sessiontestsupport.h"

#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

namespace json = boost::json;

namespace {

// Builds the job_data_header object for a cyclic voltammetry DC result; the tests pass one
// dimension and one unit per column, and passing two empty arrays is what produces the "has no
// columns" failure further down.
json::object dcHeader(json::array dimensions, json::array units) {
    return json::object{
        {"measurement_type", "Cyclic Voltammetry"},
        {"measurement_type_short", "CV"},
        {"columns", json::object{{"dimensions", std::move(dimensions)}, {"units", std::move(units)}}}};
}

// Returns a job script that stores the given columns as a DC result and then ends the job with an
// error. The columns are captured by value, so the lambda still holds them when the station runs
// it later.
JobScript dcResultScript(std::vector<std::vector<double>> columns) {
    return JobScript{nullptr, [columns](JobRun& run) {
                         run.storeDcResult(dcHeader({"t", "U"}, {"s", "V"}), columns);
                         // Failing after the result is stored leaves a downloadable result whose
                         // recorded job information carries STOP_CONDITION_TRIGGERED, which the
                         // first test checks is kept in the decoded dataset.
                         run.fail(makeDoubleError("STOP_CONDITION_TRIGGERED", "stop condition triggered"),
                                  "FUNCTIONAL_LIMIT_OCCURRED");
                     }};
}

} // namespace

using SessionResults = DoubleFixture;

// Runs a scripted job end to end, then fetches its result and checks that both the values and the
// job information read from the header survive decoding.
TEST_F(SessionResults, DcResultIsDownloadedAndDecodedWithTheRecordedJobInformation) {
    LinkJsonSession& s = connected();
    station->setJobScript("test_job", dcResultScript({{0.0, 1.0, 2.0}, {0.5, 0.25, -1.0}}));
    TestJob job;
    s.doJob(job);
    auto result = s.getJobResultData(job);
    ASSERT_TRUE(result.has_value()) << result.error().getMessageFormatted();
    // The cast only succeeds if the DATASET_DC result was decoded into a DcDataset rather than
    // some other dataset type.
    auto dc = std::dynamic_pointer_cast<DcDataset>(*result);
    ASSERT_TRUE(dc);
    ASSERT_EQ(dc->getTracks().size(), 2u);
    EXPECT_EQ(dc->getTracks()[0], (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(dc->getTracks()[1], (std::vector<double>{0.5, 0.25, -1.0}));
    EXPECT_EQ(dc->getHeader().getColumns().size(), 2u);
    // The job id taken from the result header must match the one the job recorded when it ran.
    EXPECT_EQ(dc->getJobInfo().job_id, job.getLastJobInfo().job_id);
    EXPECT_EQ(dc->getJobInfo().error.getErrorCodeEnum(), ErrorCodeEnum::STOP_CONDITION_TRIGGERED);
    // A single download request per result: the header is read from the resource listing, and only
    // the payload is fetched.
    EXPECT_EQ(station->requestCount("/JOB_RESULT/download"), 1u);

    // An empty payload gives empty columns.
    station->setJobScript("test_job", dcResultScript({{}, {}}));
    TestJob empty;
    s.doJob(empty);
    auto emptyResult = s.getJobResultData(empty);
    ASSERT_TRUE(emptyResult.has_value()) << emptyResult.error().getMessageFormatted();
    auto emptyDc = std::dynamic_pointer_cast<DcDataset>(*emptyResult);
    ASSERT_TRUE(emptyDc);
    // The header still declares two columns, so two tracks exist even when no values arrive.
    EXPECT_EQ(emptyDc->getTracks().size(), 2u);
    EXPECT_TRUE(emptyDc->getTracks()[0].empty());
}

// Every case must be refused before any download request is made, and each one checks the exact
// message text.
TEST_F(SessionResults, FailuresBeforeAnyDownload) {
    LinkJsonSession& s = connected();
    const json::object jobInfo{{"job_id", "job-0000-1"}, {"status", "FINISHED"}};
    // Builds JOB_RESULT resource metadata for job-0000-1, with the sub_type and header under test.
    const auto resultResource = [&](std::string_view subType, json::value header) {
        return json::object{
            {"type", "JOB_RESULT"}, {"sub_type", subType}, {"job_id", "job-0000-1"}, {"header", header}};
    };
    struct Case {
        std::string name;
        std::optional<json::object> resource;
        JobOptions options;
        std::string jobId;
        std::string text;
    };
    // In the "discarded" case, the options {false, true} set discard_result_data; together with an
    // empty job id, that is the only way the session refuses without contacting the station at
    // all.
    const Case cases[] = {
        {"never started", std::nullopt, {}, "", "could not find job with job_id ''"},
        {"discarded",
         resultResource("DATASET_DC", json::object{}),
         {false, true},
         "job-0000-1",
         "job result data is not available because 'discard_result_data' was set"},
        {"no resource",
         std::nullopt,
         {},
         "job-0000-1",
         "could not find job result resource with job_id 'job-0000-1'"},
        {"header not an object",
         resultResource("DATASET_DC", json::array{}),
         {},
         "job-0000-1",
         "json malformed: result data header is not an object"},
        {"header incomplete",
         resultResource("DATASET_DC", json::object{{"job_info", jobInfo}}),
         {},
         "job-0000-1",
         "json malformed: result data header cannot be parsed"},
        {"recorded job information unreadable",
         resultResource("DATASET_DC", json::object{{"job_info", json::object{{"job_id", "job-0000-1"},
                                                                             {"job_meta", {{"n", 1}}}}},
                                                   {"job_data_header", dcHeader({"t"}, {"s"})}}),
         {},
         "job-0000-1",
         "json malformed: result data header cannot be parsed"},
        {"no columns",
         resultResource("DATASET_DC",
                        json::object{{"job_info", jobInfo}, {"job_data_header", dcHeader({}, {})}}),
         {},
         "job-0000-1",
         "json malformed: result data header has no columns"},
        {"wrong kind",
         resultResource("DEFAULT",
                        json::object{{"job_info", jobInfo}, {"job_data_header", dcHeader({"t"}, {"s"})}}),
         {},
         "job-0000-1",
         "json malformed: unknown or mismatching dataset type"},
    };
    for (const Case& c : cases) {
        // Clears the recorded requests so that the request counts and texts below belong to the
        // current case only.
        station->clearRequests();
        std::string id;
        if (c.resource) {
            // The 16-byte zero payload is never fetched here; the returned id is kept so the
            // resource can be removed afterwards.
            id = station->addResource(*c.resource, std::string(16, '\0'));
        }
        TestJob job("test_job", c.options);
        job.setJobId(c.jobId);
        const auto result = s.getJobResultData(job);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().getMessageFormatted(), c.text) << c.name;
        EXPECT_EQ(station->requestCount("/JOB_RESULT/download"), 0u) << c.name;
        // In these two cases the error is decided from the job alone, so not even a resource
        // listing may be requested.
        if (c.jobId.empty() || c.options.discard_result_data) {
            EXPECT_TRUE(station->requestTexts().empty()) << c.name;
        }
        // Removing the resource matters: the "no resource" case comes right after "discarded" and
        // would otherwise find that case's leftover resource for the same job id.
        if (!id.empty()) {
            s.deleteResource(Resource(id, ResourceTypeEnum::JOB_RESULT));
        }
    }
}

// An AC result whose job_data_header is empty is rejected as invalid content, not as malformed
// JSON.
TEST_F(SessionResults, ImpedanceResultsTheirHeaderCannotDescribeAreRefused) {
    LinkJsonSession& s = connected();
    station->addResource(
        json::object{{"type", "JOB_RESULT"},
                     {"sub_type", "DATASET_AC"},
                     {"job_id", "job-0000-2"},
                     {"header", json::object{{"job_info", json::object{{"job_id", "job-0000-2"}}},
                                             {"job_data_header", json::object{}}}}},
        std::string(64, '\0'));
    TestJob job;
    job.setJobId("job-0000-2");
    const auto result = s.getJobResultData(job);
    ASSERT_FALSE(result.has_value());
    // Values without a column or a row count to lay them out in.
    EXPECT_EQ(result.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}

// A header that fails to parse is reported as JSON_MALFORMED without any download; a payload whose
// size disagrees with the header is reported as RESOURCE_CONTENT_INVALID after it is downloaded.
TEST_F(SessionResults, UnreadableHeaderAndOversizedPayloadAreErrorValues) {
    LinkJsonSession& s = connected();
    const json::object jobInfo{{"job_id", "job-0000-3"}, {"status", "FINISHED"}};
    const std::string id = station->addResource(
        json::object{{"type", "JOB_RESULT"},
                     {"sub_type", "DATASET_DC"},
                     {"job_id", "job-0000-3"},
                     {"header", json::object{{"job_info", jobInfo},
                                             {"job_data_header", json::object{{"columns", 5}}}}}},
        std::string(16, '\0'));
    TestJob job;
    job.setJobId("job-0000-3");
    // Here "columns" is the number 5 instead of an object, so parsing the header fails.
    EXPECT_EQ(s.getJobResultData(job).error().getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
    EXPECT_EQ(station->requestCount("/JOB_RESULT/download"), 0u);
    // Deleting the first resource ensures that the lookup for job-0000-3 below finds only the
    // second one.
    s.deleteResource(Resource(id, ResourceTypeEnum::JOB_RESULT));

    // Two declared rows of one column; the frame holds twenty.
    station->addResource(json::object{{"type", "JOB_RESULT"},
                                      {"sub_type", "DATASET_DC"},
                                      {"job_id", "job-0000-3"},
                                      {"header", json::object{{"job_info", jobInfo},
                                                              {"job_data_header", dcHeader({"t"}, {"s"})}}}},
                         std::string(16, '\0'));
    // Replaces the station's download handling so that the binary frame is ten times the 16 bytes
    // the resource was added with.
    station->setResponder("/JOB_RESULT/download",
                          [](const json::object&, const DoubleConnectionPtr& connection) {
                              connection->sendBinary(std::string(160, '\0'));
                              // The response still reports SUCCESS, so the refusal has to come
                              // from checking the received data against the header, not from the
                              // request status.
                              return json::object{{"status", "SUCCESS"}};
                          });
    EXPECT_EQ(s.getJobResultData(job).error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}
