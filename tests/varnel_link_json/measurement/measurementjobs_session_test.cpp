// Every technique run through the facade against the workstation double on 127.0.0.1: the double refuses
// a start request whose parameters differ in key order or kind from the wire form, and streams live data
// computed from the parameters it received, so each test checks both directions.
#include "measurementtesthelpers.h"

#include "support/jsonworkstation.h"
#include "support/measurementscripts.h"
#include "support/workstationdouble.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/varnellink.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace measurement_test;
using namespace std::chrono_literals;

namespace {

// What a DC job's callback saw, copied out of the messages (they own nothing).
struct DcRecording {
    // Guards the members below; the callback writes under it and the tests read under it after
    // doJob returns, so writes are seen whichever thread makes the call.
    std::mutex mutex;
    // One entry per message in arrival order, so front() and back() show whether HEADER came first
    // and FINISHED last.
    std::vector<DcLiveDataMessage::Kind> kinds;
    // Rows of every message are appended whatever its kind; two runs of one job accumulate, as the
    // run-twice test's 26 = 2 × 13 relies on.
    std::vector<std::vector<double>> rows;
    // Column count of the most recent HEADER; stays 0 when no header arrives.
    std::size_t headerColumns = 0;

    // The lambda captures this, so the recording must outlive every call; each test declares the
    // recording before its job, so the job is destroyed first.
    DcLiveDataCallback callback() {
        return [this](const DcLiveDataMessage& message) {
            std::lock_guard lock(mutex);
            kinds.push_back(message.kind);
            if (message.kind == DcLiveDataMessage::Kind::HEADER)
                headerColumns = message.header.getColumns().size();
            rows.insert(rows.end(), message.rows.begin(), message.rows.end());
        };
    }
};

// AC counterpart of DcRecording; each message is filed by its kind into at most one of rows or
// waves, since the three kinds tested are distinct.
struct AcRecording {
    std::mutex mutex;
    std::vector<AcLiveDataMessage::Kind> kinds;
    std::vector<LiveDataRowEis> rows;
    std::vector<LiveDataWavesEis> waves;
    // Impedance count of the most recent HEADER, 0 if none arrived.
    std::size_t headerImpedances = 0;

    // Same capture rule as the DC recording: the recording must outlive the job using this
    // callback.
    AcLiveDataCallback callback() {
        return [this](const AcLiveDataMessage& message) {
            std::lock_guard lock(mutex);
            kinds.push_back(message.kind);
            if (message.kind == AcLiveDataMessage::Kind::HEADER)
                headerImpedances = message.header.getImpedances().size();
            if (message.kind == AcLiveDataMessage::Kind::ROW)
                rows.push_back(message.row);
            if (message.kind == AcLiveDataMessage::Kind::WAVES)
                waves.push_back(message.waves);
        };
    }
};

// Numbers cross the wire as JSON text; the parser may land one unit in the last place off.
void expectRowsNear(const std::vector<std::vector<double>>& actual,
                    const std::vector<std::vector<double>>& expected) {
    // ASSERT rather than EXPECT, so a size mismatch stops before the loops index past the shorter
    // vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < actual.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
        for (std::size_t c = 0; c < actual[r].size(); ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], 1e-12) << "row " << r << " column " << c;
    }
}

// Each test gets a fresh double with the measurement scripts installed and a connected link, so
// requests recorded by one test never show up in another.
class MeasurementOnDouble : public ::testing::Test {
protected:
    void SetUp() override {
        // The station is attached to the server before it starts, so no request can reach a server
        // without a station.
        station = std::make_unique<JsonWorkstation>(server);
        installMeasurementScripts(*station);
        // Set before start so even the first start request is judged by this rule.
        station->setRefuseUnknownJobTypes(true);
        // Must run before the link is built, because the link is given the port the server
        // reports.
        server.start();
        link = std::make_unique<VarnelLink>("127.0.0.1", std::to_string(server.port()));
        // Bounds each request, so a double that never answers fails the test instead of hanging
        // it.
        link->setRequestTimeout(5000ms);
        // An ASSERT failure in SetUp skips the test body.
        ASSERT_TRUE(link->connect().isNone());
    }

    // Undoes SetUp in reverse: the link disconnects while the server is still listening, and the
    // station is released only after the server has stopped.
    void TearDown() override {
        if (link)
            link->disconnect();
        link.reset();
        server.stop();
        station.reset();
    }

    // The "job" member of the last start request the double received.
    boost::json::object lastStartedJob() const {
        // Bodies of every recorded start request in arrival order, so back() is the job just run.
        const std::vector<boost::json::object> starts = station->requests("/job/start");
        // With no start recorded an empty object comes back, and the callers' at() calls then
        // throw, which gtest reports as a failure of the test.
        if (starts.empty())
            return {};
        return starts.back().at("job").as_object();
    }

    // Runs a DC job and checks what every DC technique shares: the parameters arrived as the job's own
    // object, the callbacks saw header, all rows and the end in order, and the stored result reads back.
    template <class Job> void runDcJob(Job& job, DcRecording& recording) {
        // One test runs many jobs through this helper, so each failure is labelled with the job's
        // name.
        SCOPED_TRACE(job.getName());
        // The recording is read right after this returns, so the checks rely on every live message
        // having been delivered by then.
        const ErrorObject error = link->doJob(job);
        ASSERT_TRUE(error.isNone()) << error.getMessageFormatted();
        ASSERT_TRUE(job.wasSuccessful());

        const boost::json::object sent = lastStartedJob();
        EXPECT_EQ(sent.at("type").as_string(), job.getName());
        // keysOf keeps stored order, so this compares key order as well as key names.
        EXPECT_EQ(keysOf(sent.at("parameters").as_object()), keysOf(job.getParameterObject()));
        // Expected rows are computed from the parameters the double actually received, not from
        // the job's own copy.
        const auto expectedRows = measurementDcRows(job.getName(), sent.at("parameters").as_object());

        {
            // Scoped so the lock is released before the result is fetched over the link.
            std::lock_guard lock(recording.mutex);
            ASSERT_FALSE(recording.kinds.empty());
            EXPECT_EQ(recording.kinds.front(), DcLiveDataMessage::Kind::HEADER);
            EXPECT_EQ(recording.kinds.back(), DcLiveDataMessage::Kind::FINISHED);
            // Every DC technique is expected to announce exactly three columns.
            EXPECT_EQ(recording.headerColumns, 3u);
            expectRowsNear(recording.rows, expectedRows);
        }

        auto result = link->getJobResultData(job);
        ASSERT_TRUE(result.has_value()) << result.error().getMessageFormatted();
        // Null when the result is not a DcDataset, which the next line turns into a failure.
        const auto dataset = std::dynamic_pointer_cast<DcDataset>(*result);
        ASSERT_NE(dataset, nullptr);
        ASSERT_EQ(dataset->getRowCount(), expectedRows.size());
        // Column 1 of each expected row is compared with the stored potential track, entry by
        // entry.
        const DcDataset::Track& potential = dataset->getDcTrack("potential");
        ASSERT_EQ(potential.size(), expectedRows.size());
        for (std::size_t i = 0; i < expectedRows.size(); ++i)
            EXPECT_NEAR(potential[i], expectedRows[i][1], 1e-12);
    }

    // AC counterpart of runDcJob: compares the whole parameter value rather than key lists, checks
    // live rows and waves per frequency, and reads back no stored result.
    template <class Job> void runAcJob(Job& job, AcRecording& recording) {
        SCOPED_TRACE(job.getName());
        const ErrorObject error = link->doJob(job);
        ASSERT_TRUE(error.isNone()) << error.getMessageFormatted();

        const boost::json::object sent = lastStartedJob();
        EXPECT_EQ(sent.at("type").as_string(), job.getName());
        EXPECT_EQ(sent.at("parameters"), boost::json::value(job.getParameterObject()));
        const std::vector<double> frequencies =
            measurementEisFrequencies(job.getName(), sent.at("parameters").as_object());
        // ASSERT, so the per-frequency loop below covers at least one frequency.
        ASSERT_FALSE(frequencies.empty());

        // Held to the end of the function, covering every read of the recording below.
        std::lock_guard lock(recording.mutex);
        ASSERT_FALSE(recording.kinds.empty());
        EXPECT_EQ(recording.kinds.front(), AcLiveDataMessage::Kind::HEADER);
        EXPECT_EQ(recording.kinds.back(), AcLiveDataMessage::Kind::FINISHED);
        // A single impedance channel is expected per row.
        EXPECT_EQ(recording.headerImpedances, 1u);
        ASSERT_EQ(recording.rows.size(), frequencies.size());
        EXPECT_EQ(recording.waves.size(), frequencies.size());
        // Built with the double's protocol version, so the paths-and-waves comparison follows
        // whatever version the double speaks.
        const MeasurementEisData expected =
            measurementEisData(job.getName(), sent.at("parameters").as_object(), station->protocolVersion());
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            const LiveDataRowEis& row = recording.rows[i];
            // Five meta values per row; entry 0 is the frequency.
            ASSERT_EQ(row.getMeta().size(), 5u);
            EXPECT_DOUBLE_EQ(row.getMeta()[0], frequencies[i]);
            ASSERT_EQ(row.getImpedances().size(), 1u);
            // The double's impedance depends on frequency only; entries 0 and 1 of the row are its
            // magnitude and phase.
            const std::complex<double> z = measurementEisImpedance(frequencies[i]);
            EXPECT_DOUBLE_EQ(row.getImpedances()[0].at(0), std::abs(z));
            EXPECT_DOUBLE_EQ(row.getImpedances()[0].at(1), std::arg(z));
            EXPECT_EQ(row.getPathsWaves(), expected.rows[i].getPathsWaves());
        }
        EXPECT_EQ(recording.waves.front().getFullWaveSize(), 8u);
    }

    // Declared first, so among members it is destroyed last, after the station that was given it.
    WorkstationDouble server;
    std::unique_ptr<JsonWorkstation> station;
    std::unique_ptr<VarnelLink> link;
};

} // namespace

// Each block gives a job and its recording their own scope, so one technique's callback never sees
// another's messages.
TEST_F(MeasurementOnDouble, EveryDcTechniqueRunsWithItsLiveDataAndResult) {
    // Empty stop-condition list shared by every DC job below.
    const StopConditionList none;
    {
        DcRecording r;
        CvJob job(CvParameters{0.0, 1.0, -1.0, 0.0, 0.1, 25.0, 2.5, true, 0.01, false, 0.01, -0.01, 0.0, 0.0},
                  r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        OcvJob job(OcvParameters{10.0, 10.0}, r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        RampJob job(RampParameters{0.0, 1.0, 0.1, 0.0, 10.0, true, 0.1}, r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        AcCvJob job(AcCvParameters{0.2, 0.8, -0.4, 0.0, 0.05, 20.0, 1.0, false, 1e-3, true, 1e-3, -1e-3, 0.0,
                                   0.01, 100.0},
                    r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        FastCyclingJob job(
            FastCyclingParameters{1.0, -1.0, 0.0, 2.0, 50.0, 0.5, true, 0.1, true, 0.05, -0.05}, r.callback(),
            none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        PogaJob job(PogaParameters{-0.5, 5.0, 25.0, true, 0.1}, r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        SteadyStairsJob job(SteadyStairsParameters{0.0, -1.0, 2.0, -0.01, 3.0, 1e-6, 10.0, false, 1e-4},
                            r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        DpvJob job(DpvParameters{0.0, 0.01, 0.05, 0.5, 0.2, 0.05, true, 200.0, 1e-3}, r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        NpvJob job(NpvParameters{-0.2, 0.0, 0.01, 0.5, 0.2, 0.1, 200.0, 1e-3}, r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        SwvJob job(SwvParameters{0.0, 0.01, 0.05, 0.5, 0.1, 200.0, 1e-3}, r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        WaveJob job(
            WaveParameters{1000.0, 100.0, 1, 0.01, {0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0, -0.5, 0.0}, 0.1},
            r.callback(), none);
        runDcJob(job, r);
    }
    {
        DcRecording r;
        WaveFileJob job(WaveFileParameters{1000.0, 1000.0, 2, 0.001, "wave-7f3a", 0.25}, r.callback(), none);
        runDcJob(job, r);
    }
}

TEST_F(MeasurementOnDouble, EveryImpedanceTechniqueRunsWithItsLiveData) {
    // Two frequency-table entries shared by both table techniques below.
    const std::vector<EisParametersFrequencyTableEntry> points{{1000.0, 0.01, 0.5, 2, 1.0, 20},
                                                               {10.0, 0.02, 0.25, 1, 0.0, 3}};
    {
        AcRecording r;
        EisGenerateJob job(
            EisParametersGenerate{0.0, 1.0, 1e5, 1e3, 10, 5, 0.5, 2, 1.0, 20, 0.01, std::nullopt},
            r.callback());
        runAcJob(job, r);
    }
    {
        AcRecording r;
        EisTableJob job(EisParametersFrequencyTable{0.1, points, DriftCorrection::DC_ONLY}, r.callback());
        runAcJob(job, r);
    }
    {
        AcRecording r;
        EisMultisineGenerateJob job(EisMultisineParametersGenerate{-0.2, 0.1, 1e4, 100.0, 8, 4, 0.1, 1, 0.05,
                                                                   0.2, 3, 1, 2, 3, 2, false,
                                                                   DriftCorrection::OFF},
                                    r.callback());
        runAcJob(job, r);
    }
    {
        AcRecording r;
        EisMultisineTableJob job(
            EisMultiSineTable{
                0.3, 0.1, 4, 0.2, 5, 0.05, 0.5, {{1, 1.0}, {3, 0.5}, {7, 0.25}}, true, std::nullopt},
            r.callback());
        runAcJob(job, r);
    }
    {
        AcRecording r;
        GeisVaGenerateJob job(GeisVaParametersGenerate{1e-3, 1.0, 1e4, 1e3, 10, 5, 0.5, 2, 1.0, 20, 0.01,
                                                       1e-6, 1e-2, std::nullopt},
                              r.callback());
        runAcJob(job, r);
    }
    {
        AcRecording r;
        GeisVaTableJob job(GeisVaParametersFrequencyTable{-1e-3, 1e-6, 1e-2, points, DriftCorrection::FULL},
                           r.callback());
        runAcJob(job, r);
    }
}

// Checks only the request: metadata and one stop condition must appear in the start body under
// their own keys.
TEST_F(MeasurementOnDouble, MetaDataAndStopConditionsTravelWithTheJob) {
    DcRecording r;
    StopConditionList conditions{
        std::make_shared<MaxStopCondition>(MaxLimitStopConditionParameters{"current", 0.01})};
    PogaJob job(PogaParameters{0.5, 5.0, 25.0, true, 0.1}, r.callback(), MetaData{{"sample", "A7"}},
                std::move(conditions));
    ASSERT_TRUE(link->doJob(job).isNone());
    const boost::json::object sent = lastStartedJob();
    // The metadata must arrive as exactly this object, with no other members.
    EXPECT_EQ(sent.at("job_meta"), (boost::json::object{{"sample", "A7"}}));
    ASSERT_EQ(sent.at("stop_conditions").as_array().size(), 1u);
    // The condition's type is sent as the string "max".
    EXPECT_EQ(sent.at("stop_conditions").as_array()[0].at("type").as_string(), "max");
}

// Two jobs with identical parameters but separate recordings: after the second run the first
// recording must not have grown.
TEST_F(MeasurementOnDouble, CallbacksOfAFinishedJobHearNothingOfTheNext) {
    DcRecording first;
    DcRecording second;
    OcvJob a(OcvParameters{1.0, 10.0}, first.callback(), StopConditionList{});
    OcvJob b(OcvParameters{1.0, 10.0}, second.callback(), StopConditionList{});
    ASSERT_TRUE(link->doJob(a).isNone());
    // Snapshot of the first recording's message count, taken under its lock before the second job
    // starts.
    std::size_t seen = 0;
    {
        std::lock_guard lock(first.mutex);
        seen = first.kinds.size();
    }
    ASSERT_TRUE(link->doJob(b).isNone());
    std::lock_guard lock(first.mutex);
    // Equal count means none of b's messages reached a's callback.
    EXPECT_EQ(first.kinds.size(), seen);
    std::lock_guard lockSecond(second.mutex);
    // 13 is the row count these OCV parameters are expected to stream; the second job must get all
    // of them.
    EXPECT_EQ(second.rows.size(), 13u);
}

TEST_F(MeasurementOnDouble, ARunTwiceStartsFromAFreshHeader) {
    // the second run must label its rows with its own header, and both runs deliver everything
    DcRecording r;
    CvJob job(CvParameters{0.0, 1.0, -1.0, 0.0, 0.1, 25.0, 1.0, true, 0.01, false, 0.01, -0.01, 0.0, 0.0},
              r.callback(), StopConditionList{});
    ASSERT_TRUE(link->doJob(job).isNone());
    // The same job object runs twice into the same recording.
    ASSERT_TRUE(link->doJob(job).isNone());
    std::lock_guard lock(r.mutex);
    // 26 is two complete runs of 13 rows each.
    EXPECT_EQ(r.rows.size(), 26u);
    // Two HEADER entries: one per run.
    EXPECT_EQ(std::count(r.kinds.begin(), r.kinds.end(), DcLiveDataMessage::Kind::HEADER), 2);
}
