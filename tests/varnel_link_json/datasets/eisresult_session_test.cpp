// The result of every impedance technique fetched through the facade from the workstation double on
// 127.0.0.1, which stores it in the payload layout of the protocol version it reports.
#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/measurement/measurementtesthelpers.h"

#include "support/jsonworkstation.h"
#include "support/measurementscripts.h"
#include "support/workstationdouble.h"
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/ac/jobs/eisjob.h"
#include "varnel_link_json/jobs/ac/jobs/eismultisinejob.h"
#include "varnel_link_json/jobs/ac/jobs/geisvajob.h"
#include "varnel_link_json/varnellink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

using namespace measurement_test;

class EisResultOnDouble : public ::testing::TestWithParam<std::uint64_t> {
protected:
    void SetUp() override {
        station = std::make_unique<JsonWorkstation>(server);
        installMeasurementScripts(*station);
        boost::json::object info = JsonWorkstation::defaultWorkstationInfo();
        info["protocol_version"] = GetParam();
        station->setWorkstationInfo(info);
        server.start();
        link = std::make_unique<VarnelLink>("127.0.0.1", std::to_string(server.port()));
        ASSERT_TRUE(link->connect().isNone());
    }

    void TearDown() override {
        if (link)
            link->disconnect();
        link.reset();
        server.stop();
        station.reset();
    }

    // Runs the job and checks that its result holds exactly what the double sent.
    void runAndCompare(AbstractMeasurementJob& job) {
        SCOPED_TRACE(job.getName());
        ASSERT_TRUE(link->doJob(job).isNone());
        const auto starts = station->requests("/job/start");
        ASSERT_FALSE(starts.empty());
        const MeasurementEisData sent = measurementEisData(
            job.getName(), starts.back().at("job").at("parameters").as_object(), GetParam());
        auto result = link->getJobResultData(job);
        ASSERT_TRUE(result.has_value()) << result.error().getMessageFormatted();
        const auto dataset = std::dynamic_pointer_cast<EisDataset>(*result);
        ASSERT_NE(dataset, nullptr);
        EXPECT_EQ(dataset->getJobInfo().job_id, job.getLastJobInfo().job_id);
        EXPECT_TRUE(dataset->getHeader() == sent.header);
        ASSERT_EQ(dataset->getRowCount(), sent.rows.size());
        ASSERT_TRUE(dataset->hasConsistentShape());

        // Waves by id as the rows announce them: a row without samples shares the last wave sent.
        std::vector<std::vector<double>> lastWaves;
        for (std::size_t r = 0; r < sent.rows.size(); ++r) {
            const LiveDataRowEis& row = sent.rows[r];
            for (std::size_t m = 0; m < 3; ++m)
                EXPECT_EQ(dataset->getMetaColumn(m)[r], row.getMeta()[m]) << "row " << r;
            EXPECT_EQ(dataset->getImpedancesMetaData(0, 0)[r], row.getImpedances()[0][0]);
            EXPECT_EQ(dataset->getImpedancesMetaData(0, 1)[r], row.getImpedances()[0][1]);
            for (std::size_t p = 0; p < 2; ++p)
                for (std::size_t c = 0; c < 2; ++c)
                    EXPECT_EQ(dataset->getPathMetaData(p, c)[r], row.getPaths()[p][c]);
            EXPECT_EQ(dataset->getAsyncPathData(0, 0)[r], row.getAsyncPaths()[0][0]);
            EXPECT_EQ(dataset->getPotentiostatsMetaData(0, 0)[r], row.getPotentiostats()[0][0]);
            if (!row.getPathsWaves()[0].empty())
                lastWaves = row.getPathsWaves();
            EXPECT_EQ(dataset->getWaveForRow(0, r), lastWaves[0]) << "row " << r;
            EXPECT_EQ(dataset->getWaveForRow("current", r), lastWaves[1]) << "row " << r;
        }
        // Through the views: the spectrum is that of the double's element.
        const auto spectra = dataset->getImpedanceData("voltage", "current").getCalculatedSpectra();
        ASSERT_FALSE(spectra.empty());
        for (const auto& [frequency, z] : spectra) {
            EXPECT_NEAR(z.real(), measurementEisImpedance(frequency).real(), 1e-9);
            EXPECT_NEAR(z.imag(), measurementEisImpedance(frequency).imag(), 1e-9 * std::abs(z));
        }
    }

    WorkstationDouble server;
    std::unique_ptr<JsonWorkstation> station;
    std::unique_ptr<VarnelLink> link;
};

TEST_P(EisResultOnDouble, EveryImpedanceTechniqueReturnsWhatTheDoubleSent) {
    const std::vector<EisParametersFrequencyTableEntry> points{
        {1000.0, 0.01, 0.5, 2, 1.0, 20}, {10.0, 0.02, 0.25, 1, 0.0, 3}, {100.0, 0.02, 0.25, 1, 0.0, 3}};
    EisGenerateJob generate(
        EisParametersGenerate{0.0, 1.0, 1e5, 1e3, 10, 5, 0.5, 2, 1.0, 20, 0.01, std::nullopt},
        AcLiveDataCallbackList{});
    EisTableJob table(EisParametersFrequencyTable{0.1, points, DriftCorrection::DC_ONLY},
                      AcLiveDataCallbackList{});
    EisMultisineGenerateJob multisine(EisMultisineParametersGenerate{-0.2, 0.1, 1e4, 100.0, 8, 4, 0.1, 1,
                                                                     0.05, 0.2, 3, 1, 2, 3, 2, false,
                                                                     DriftCorrection::OFF},
                                      AcLiveDataCallbackList{});
    EisMultisineTableJob multisineTable(
        EisMultiSineTable{
            0.3, 0.1, 4, 0.2, 5, 0.05, 0.5, {{1, 1.0}, {3, 0.5}, {7, 0.25}}, true, std::nullopt},
        AcLiveDataCallbackList{});
    GeisVaGenerateJob galvanostatic(
        GeisVaParametersGenerate{1e-3, 1.0, 1e4, 1e3, 10, 5, 0.5, 2, 1.0, 20, 0.01, 1e-6, 1e-2, std::nullopt},
        AcLiveDataCallbackList{});
    GeisVaTableJob galvanostaticTable(
        GeisVaParametersFrequencyTable{-1e-3, 1e-6, 1e-2, points, DriftCorrection::FULL},
        AcLiveDataCallbackList{});
    for (AbstractMeasurementJob* job : std::initializer_list<AbstractMeasurementJob*>{
             &generate, &table, &multisine, &multisineTable, &galvanostatic, &galvanostaticTable}) {
        runAndCompare(*job);
    }
}

// 12: the wave table of distinct waves; 5: one wave per row; 0: a workstation that reports no version.
INSTANTIATE_TEST_SUITE_P(ProtocolVersions, EisResultOnDouble, ::testing::Values(12u, 5u, 0u));

TEST(EisResultOnDoubleFaults, AResultTheHeaderDoesNotDescribeIsRefused) {
    WorkstationDouble server;
    JsonWorkstation station(server);
    // A job whose stored result claims more rows than its payload holds.
    station.setJobScript(
        "eis", JobScript{{}, [](JobRun& run) {
                             const MeasurementEisData data = measurementEisData("eis", {}, 12);
                             run.storeResult("DATASET_AC",
                                             boost::json::object{
                                                 {"job_data_header", boost::json::value_from(data.header)},
                                                 {"number_of_rows", 1000000000}},
                                             measurementEisPayload(data, 12));
                         }});
    server.start();
    VarnelLink link("127.0.0.1", std::to_string(server.port()));
    ASSERT_TRUE(link.connect().isNone());
    EisGenerateJob job(EisParametersGenerate{0.0, 1.0, 1e5, 1e3, 10, 5, 0.5, 2, 1.0, 20, 0.01, std::nullopt},
                       AcLiveDataCallbackList{});
    ASSERT_TRUE(link.doJob(job).isNone());
    auto result = link.getJobResultData(job);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    link.disconnect();
    server.stop();
}

} // namespace
