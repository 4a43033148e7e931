// The result of every impedance technique fetched through the facade from the workstation double on
// 127.0.0.1, which stores it in the payload layout of the protocol version it reports.
#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/measurement/measurementtesthelpers.h"

#include "support/jsonworkstation.h"
#include "support/measurementscripts.h"
#include "support/workstationdouble.h"
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/ac/dataset/eisdataset_json.h"
#include "varnel_link_json/jobs/ac/jobs/eisjob.h"
#include "varnel_link_json/jobs/ac/jobs/eismultisinejob.h"
#include "varnel_link_json/jobs/ac/jobs/geisvajob.h"
#include "varnel_link_json/varnellink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

using namespace measurement_test;

// Fixture parameterized by the protocol version the workstation double reports.
class EisResultOnDouble : public ::testing::TestWithParam<std::uint64_t> {
protected:
    // Order matters: the station is built on the server, gets its scripts and version info, and
    // only then does the server start and the link connect.
    void SetUp() override {
        station = std::make_unique<JsonWorkstation>(server);
        installMeasurementScripts(*station);
        boost::json::object info = JsonWorkstation::defaultWorkstationInfo();
        // The test parameter becomes the reported protocol_version, which sets the stored payload
        // layout.
        info["protocol_version"] = GetParam();
        station->setWorkstationInfo(info);
        server.start();
        link = std::make_unique<VarnelLink>("127.0.0.1", std::to_string(server.port()));
        ASSERT_TRUE(link->connect().isNone());
    }

    // The link is released before the server stops, and the station built on that server is
    // released last.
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
        // SCOPED_TRACE above tags each failure with the job's name, since one test runs several
        // jobs.
        ASSERT_TRUE(link->doJob(job).isNone());
        // The last recorded start request carries the parameters the double ran with;
        // measurementEisData rebuilds from them the header and rows it sent.
        const auto starts = station->requests("/job/start");
        ASSERT_FALSE(starts.empty());
        const MeasurementEisData sent = measurementEisData(
            job.getName(), starts.back().at("job").at("parameters").as_object(), GetParam());
        auto result = link->getJobResultData(job);
        ASSERT_TRUE(result.has_value()) << result.error().getMessageFormatted();
        // Null if the result is some other dataset type, which the assertion below rejects.
        const auto dataset = std::dynamic_pointer_cast<EisDataset>(*result);
        ASSERT_NE(dataset, nullptr);
        EXPECT_EQ(dataset->getJobInfo().job_id, job.getLastJobInfo().job_id);
        EXPECT_TRUE(dataset->getHeader() == sent.header);
        // Asserted, since the loop below indexes every column by the sent row numbers.
        ASSERT_EQ(dataset->getRowCount(), sent.rows.size());
        ASSERT_TRUE(dataset->hasConsistentShape());

        // Waves by id as the rows announce them: a row without samples shares the last wave sent.
        std::vector<std::vector<double>> lastWaves;
        for (std::size_t r = 0; r < sent.rows.size(); ++r) {
            const LiveDataRowEis& row = sent.rows[r];
            // The first three meta columns are compared value by value; later wave columns are
            // checked through getWaveForRow instead.
            for (std::size_t m = 0; m < 3; ++m)
                EXPECT_EQ(dataset->getMetaColumn(m)[r], row.getMeta()[m]) << "row " << r;
            EXPECT_EQ(dataset->getImpedancesMetaData(0, 0)[r], row.getImpedances()[0][0]);
            EXPECT_EQ(dataset->getImpedancesMetaData(0, 1)[r], row.getImpedances()[0][1]);
            for (std::size_t p = 0; p < 2; ++p)
                for (std::size_t c = 0; c < 2; ++c)
                    EXPECT_EQ(dataset->getPathMetaData(p, c)[r], row.getPaths()[p][c]);
            EXPECT_EQ(dataset->getAsyncPathData(0, 0)[r], row.getAsyncPaths()[0][0]);
            EXPECT_EQ(dataset->getPotentiostatsMetaData(0, 0)[r], row.getPotentiostats()[0][0]);
            // A row's waves replace the carried ones only when path 0 has samples.
            if (!row.getPathsWaves()[0].empty())
                lastWaves = row.getPathsWaves();
            EXPECT_EQ(dataset->getWaveForRow(0, r), lastWaves[0]) << "row " << r;
            // Path 1 is reached by name, which checks the name lookup as well as the index one.
            EXPECT_EQ(dataset->getWaveForRow("current", r), lastWaves[1]) << "row " << r;
        }
        // Through the views: the spectrum is that of the double's element.
        const auto spectra = dataset->getImpedanceData("voltage", "current").getCalculatedSpectra();
        ASSERT_FALSE(spectra.empty());
        for (const auto& [frequency, z] : spectra) {
            EXPECT_NEAR(z.real(), measurementEisImpedance(frequency).real(), 1e-9);
            // The imaginary part is compared relative to |z|, since it may be near zero where the
            // real part is not.
            EXPECT_NEAR(z.imag(), measurementEisImpedance(frequency).imag(), 1e-9 * std::abs(z));
        }
    }

    // Declared so that the default destruction runs in the same order as TearDown: link, then
    // station, then server.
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
    // All six techniques run in one session over the same connection.
    for (AbstractMeasurementJob* job : std::initializer_list<AbstractMeasurementJob*>{
             &generate, &table, &multisine, &multisineTable, &galvanostatic, &galvanostaticTable}) {
        runAndCompare(*job);
    }
}

// 12: the wave table of distinct waves; 5: one wave per row; 0: a workstation that reports no version.
INSTANTIATE_TEST_SUITE_P(ProtocolVersions, EisResultOnDouble, ::testing::Values(12u, 5u, 0u));

// Every column and wave of two datasets, group by group.
void expectSameData(const EisDataset& a, const EisDataset& b) {
    // Asserted first, since the loops below index both datasets by the first one's header.
    ASSERT_EQ(a.getRowCount(), b.getRowCount());
    ASSERT_TRUE(a.getHeader() == b.getHeader());
    ASSERT_EQ(a.getMetaDataHeader(), b.getMetaDataHeader());
    for (std::size_t m = 0; m < a.getMetaDataHeader().size(); ++m)
        EXPECT_EQ(a.getMetaColumn(m), b.getMetaColumn(m)) << "meta " << m;
    const LiveDataHeaderEis& h = a.getHeader();
    for (std::size_t i = 0; i < h.impedances.size(); ++i)
        for (std::size_t c = 0; c < h.impedances[i].columns.size(); ++c)
            EXPECT_EQ(a.getImpedancesMetaData(i, c), b.getImpedancesMetaData(i, c)) << "impedance " << i;
    for (std::size_t p = 0; p < h.paths.size(); ++p) {
        for (std::size_t c = 0; c < h.paths[p].columns.size(); ++c)
            EXPECT_EQ(a.getPathMetaData(p, c), b.getPathMetaData(p, c)) << "path " << p;
        EXPECT_EQ(a.getPathWaves(p), b.getPathWaves(p)) << "waves of path " << p;
    }
    for (std::size_t p = 0; p < h.async_paths.size(); ++p)
        for (std::size_t c = 0; c < h.async_paths[p].columns.size(); ++c)
            EXPECT_EQ(a.getAsyncPathData(p, c), b.getAsyncPathData(p, c)) << "async path " << p;
    for (std::size_t q = 0; q < h.potentiostats.size(); ++q)
        for (std::size_t c = 0; c < h.potentiostats[q].columns.size(); ++c)
            EXPECT_EQ(a.getPotentiostatsMetaData(q, c), b.getPotentiostatsMetaData(q, c))
                << "potentiostat " << q;
}

// One measurement of the double in both transport forms: its live-data events read as the JSON form and
// its stored payload give the same dataset, which writes a payload that reads back the same.
TEST(EisForms, TheLiveEventsAndTheStoredPayloadOfOneMeasurementGiveOneDataset) {
    const boost::json::object parameters{
        {"frequency_range", boost::json::object{{"max_frequency", 1e4}, {"min_frequency", 10.0}}}};
    // Only the versions that store waves are used; 12 stores a table of distinct waves and 5
    // stores one wave per row.
    for (const std::uint64_t version : {12u, 5u}) {
        SCOPED_TRACE(version);
        // Multisine rows share their waves in pairs, so the wave table is shorter than the rows.
        const MeasurementEisData data = measurementEisData("eis_multisine", parameters, version);
        ASSERT_EQ(data.rows.size(), 5u);
        // Wraps a body in the EVENT envelope in which live events arrive.
        const auto event = [](boost::json::object body) {
            return boost::json::object{{"type", "EVENT"}, {"event", std::move(body)}};
        };
        // The stream opens with the header event, then one event per row, then the finished event
        // carrying the job id.
        boost::json::array events{
            event({{"type", "LIVE_DATA_HEADER_EIS"}, {"header", boost::json::value_from(data.header)}})};
        for (const LiveDataRowEis& row : data.rows)
            events.push_back(event(measurementEisRowEvent(row)));
        events.push_back(event({{"type", "LIVE_DATA_FINISHED"}, {"job_info", {{"job_id", "job-1"}}}}));
        // The whole event array is read through value_to, as the live stream would be.
        const EisDataset live = boost::json::value_to<EisDataset>(boost::json::value(std::move(events)));
        EXPECT_EQ(live.getJobInfo().job_id, "job-1");

        const std::string payload = measurementEisPayload(data, version);
        // The stored form needs the header and row count passed beside the payload.
        auto stored = eisDatasetFromBinary(payload, LiveDataHeaderEis(data.header), data.rows.size(),
                                           JobInfo(), version);
        ASSERT_TRUE(stored.has_value()) << stored.error().getMessageFormatted();
        expectSameData(live, *stored);
        // With the wave table, the five rows share three distinct waves; without it, there is one
        // wave per row.
        EXPECT_EQ(live.getPathWaves(0).size(), measurementEisHasWaveTable(version) ? 3u : 5u);

        auto written = eisDatasetToBinary(live);
        ASSERT_TRUE(written.has_value()) << written.error().getMessageFormatted();
        // Byte equality is expected only for the wave table layout; for version 5 only a round
        // trip of the data is required.
        if (measurementEisHasWaveTable(version)) {
            EXPECT_EQ(written->payload, payload);
        }
        // The written payload is read back with version 0 and must give the same data.
        auto back = eisDatasetFromBinary(written->payload, std::move(written->header), written->rowCount,
                                         JobInfo(), 0);
        ASSERT_TRUE(back.has_value()) << back.error().getMessageFormatted();
        expectSameData(live, *back);
    }
}

// The row count travels beside the payload: a payload with waves cannot tell it by its size, one of meta
// columns alone can. A declared count that is no whole number from 0 to 2^64-1 is refused either way,
// never taken as absent.
TEST(EisResultOnDoubleFaults, TheDeclaredRowCountLaysThePayloadOutOrItIsRefused) {
    const boost::json::object parameters{
        {"frequency_range", boost::json::object{{"max_frequency", 1e4}, {"min_frequency", 10.0}}}};
    const MeasurementEisData data = measurementEisData("eis", parameters, 12);
    ASSERT_EQ(data.rows.size(), 5u);
    struct Stored {
        boost::json::value header;
        std::string payload;
        std::uint64_t rows;
    };
    // Five rows whose payload holds waves, so its size alone does not give the row count.
    const Stored withWaves{boost::json::value_from(data.header), measurementEisPayload(data, 12), 5};
    LiveDataHeaderEis metaHeader;
    // Two meta columns and nothing else, so the row count follows from the size: 32 bytes / (2
    // columns × 8 bytes) = 2 rows.
    metaHeader.columns = {{"frequency", "Hz", "meta:frequency"}, {"time", "s", "meta:time"}};
    // Frequencies 10 and 100, then times 1 and 2.
    const std::vector<double> metaValues{10.0, 100.0, 1.0, 2.0}; // two rows, column by column
    std::string metaPayload(metaValues.size() * sizeof(double), '\0');
    std::memcpy(metaPayload.data(), metaValues.data(), metaPayload.size()); // little-endian, as sent
    const Stored metaOnly{boost::json::value_from(metaHeader), std::move(metaPayload), 2};
    struct Case {
        const char* what;
        const Stored* stored;
        std::optional<boost::json::value> count;
        ErrorCodeEnum code;
    };
    // A count must be a whole number from 0 to 2^64-1: 5.0 counts as 5, while fractional, negative
    // or too-large numbers are JSON_MALFORMED. With waves, a missing or too-large count is
    // RESOURCE_CONTENT_INVALID. With meta only, a missing or non-numeric count falls back to the
    // size.
    const Case cases[] = {
        {"the count", &withWaves, boost::json::value(5), ErrorCodeEnum::NONE},
        {"a whole count written as a float", &withWaves, boost::json::value(5.0), ErrorCodeEnum::NONE},
        {"more rows than the payload holds", &withWaves, boost::json::value(1000000000),
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
        {"a fractional count", &withWaves, boost::json::value(2.5), ErrorCodeEnum::JSON_MALFORMED},
        {"a negative count", &withWaves, boost::json::value(-5), ErrorCodeEnum::JSON_MALFORMED},
        {"no count", &withWaves, std::nullopt, ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
        {"meta only, no count", &metaOnly, std::nullopt, ErrorCodeEnum::NONE},
        {"meta only, a count that is not a number", &metaOnly, boost::json::value("2"), ErrorCodeEnum::NONE},
        {"meta only, a fractional count", &metaOnly, boost::json::value(2.5), ErrorCodeEnum::JSON_MALFORMED},
        {"meta only, a negative count", &metaOnly, boost::json::value(-1), ErrorCodeEnum::JSON_MALFORMED},
        {"meta only, a count beyond 2^64", &metaOnly, boost::json::value(1e20),
         ErrorCodeEnum::JSON_MALFORMED},
    };
    // One session serves all cases; each case only changes the stored result.
    WorkstationDouble server;
    JsonWorkstation station(server);
    boost::json::object info = JsonWorkstation::defaultWorkstationInfo();
    info["protocol_version"] = 12;
    station.setWorkstationInfo(info);
    server.start();
    VarnelLink link("127.0.0.1", std::to_string(server.port()));
    ASSERT_TRUE(link.connect().isNone());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script stores the case's header, optional count and payload as the job's result. It
        // captures c by reference, which holds because the job runs within the same iteration.
        station.setJobScript(
            "eis", JobScript{{}, [&](JobRun& run) {
                                 boost::json::object header{{"job_data_header", c.stored->header}};
                                 // Without a count, number_of_rows is left out of the header
                                 // entirely, rather than set to null.
                                 if (c.count)
                                     header["number_of_rows"] = *c.count;
                                 run.storeResult("DATASET_AC", std::move(header), c.stored->payload);
                             }});
        EisGenerateJob job(
            EisParametersGenerate{0.0, 1.0, 1e5, 1e3, 10, 5, 0.5, 2, 1.0, 20, 0.01, std::nullopt},
            AcLiveDataCallbackList{});
        ASSERT_TRUE(link.doJob(job).isNone());
        auto result = link.getJobResultData(job);
        if (c.code != ErrorCodeEnum::NONE) {
            // If a bad count is accepted, the message shows how many rows were read.
            ASSERT_FALSE(result.has_value()) << "read " << (*result)->getRowCount() << " rows";
            EXPECT_EQ(result.error().getErrorCodeEnum(), c.code);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().getMessageFormatted();
        const auto dataset = std::dynamic_pointer_cast<EisDataset>(*result);
        ASSERT_NE(dataset, nullptr);
        EXPECT_EQ(dataset->getRowCount(), c.stored->rows);
        // Only the wave payload has waves to check: path 1 holds one per row, five in all.
        if (c.stored == &withWaves) {
            EXPECT_EQ(dataset->getPathWaves(1).size(), 5u);
        }
    }
    link.disconnect();
    server.stop();
}

} // namespace
