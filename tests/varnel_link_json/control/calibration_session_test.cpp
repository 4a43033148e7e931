// The hardware-settings, calibration and mesh-file jobs through the facade against the workstation double
// on 127.0.0.1. The double refuses a start request whose parameters differ in key order or value kind from
// the wire form, so a finished job also proves its request.
#include "controltesthelpers.h"

#include "support/calibrationscripts.h"
#include "varnel_link_json/jobs/calibration/jobs/calibrate/calibratejob.h"
#include "varnel_link_json/jobs/calibration/jobs/get_calibration_data/get_calibration_datajob.h"
#include "varnel_link_json/jobs/calibration/jobs/get_mesh_json_file/get_mesh_json_filejob.h"
#include "varnel_link_json/jobs/calibration/jobs/set_calibration_data/set_calibration_datajob.h"
#include "varnel_link_json/jobs/calibration/jobs/set_mesh_json_file/set_mesh_json_filejob.h"
#include "varnel_link_json/jobs/control/hardware_settings/hardwaresettingshelper.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_settings/get_hardware_settingsjob.h"
#include "varnel_link_json/varnellinkexception.h"

#include <atomic>

using namespace control_test;
using H = HardwareSettingsHelper;

namespace {

// Adds the calibration scripts to the workstation double. Base SetUp must run first, because it
// creates the station they are installed on.
class CalibrationOnDouble : public ControlOnDouble {
protected:
    void SetUp() override {
        ControlOnDouble::SetUp();
        device = installCalibrationScripts(*station);
    }

    // Handle to the double's calibration state, used to inspect and change the stored mesh.
    std::shared_ptr<CalibrationDevice> device;
};

// Counts live-data messages by kind, and ignores any other kind.
struct LiveDataCount {
    std::atomic<int> headers{0};
    std::atomic<int> rows{0};
    std::atomic<int> finished{0};

    AcLiveDataCallback callback() {
        // Captures this, so the LiveDataCount must outlive any job that holds the callback.
        return [this](const AcLiveDataMessage& message) {
            if (message.kind == AcLiveDataMessage::Kind::HEADER)
                ++headers;
            else if (message.kind == AcLiveDataMessage::Kind::ROW)
                ++rows;
            else if (message.kind == AcLiveDataMessage::Kind::FINISHED)
                ++finished;
        };
    }
};

} // namespace

TEST_F(CalibrationOnDouble, HardwareSettingsAreAppliedAndReadBackSplit) {
    GetHardwareSettingsJob initial({}, {});
    // The initial read sends empty parameters and finds the double's two default sync channels.
    runSuccessfully(initial);
    EXPECT_EQ(lastParametersText(), "{}");
    EXPECT_EQ(initial.getJobResult().sync_channels.size(), 2u);

    // The helper builds a configuration for one KVA4 connection on the main potentiostat. The test
    // then adds an async temperature channel and a second output potentiostat.
    UserHardwareSettings composed =
        H::getConfigForMainWithSyncCurrentChannel({Kva4Connection{1, 2, {0.5, 2.0}, "", ""}});
    composed.channels.push_back({"KVA4:2:CH1~KVA4:2:ADC1", "temperature", "K", {}});
    composed.output_potentiostats.push_back({"33000:POT", {}, {0.0, -1.0}});
    SetHardwareSettingsJob apply(composed);
    runSuccessfully(apply);
    // The double received exactly the job's serialised parameter object.
    EXPECT_EQ(lastParametersText(), boost::json::serialize(apply.getParameterObject()));

    GetHardwareSettingsJob read({}, {});
    runSuccessfully(read);
    const HardwareSettings adopted = read.getJobResult();
    // The helper's three channels come back as sync channels, and the added fourth comes back as
    // async.
    EXPECT_EQ(adopted.sync_channels,
              (std::vector<Channel>{composed.channels[0], composed.channels[1], composed.channels[2]}));
    EXPECT_EQ(adopted.async_channels, (std::vector<Channel>{composed.channels[3]}));
    ASSERT_EQ(adopted.impedance_configurations.size(), 2u);
    EXPECT_EQ(adopted.impedance_configurations[0].impedance_name,
              H::MAIN_POT_U_KVA_U + "/" + H::MAIN_POT_I_KVA_I);
    EXPECT_EQ(adopted.impedance_configurations[1],
              (ImpedanceConfiguration{"KVA4:1:CH2~KVA4:1:ADC2", H::MAIN_POT_U_KVA_U, "KVA4-1-CH2"}));
    // The added potentiostat is read back under the path "nc:33000:POT", after the main one.
    EXPECT_EQ(adopted.output_potentiostats, (std::vector<PotentiostatConfiguration>{
                                                {"MAIN:1:POT", {}, {}}, {"nc:33000:POT", {}, {0.0, -1.0}}}));
}

TEST_F(CalibrationOnDouble, CalibrateRunsAsAnImpedanceJobWithLiveData) {
    LiveDataCount count;
    CalibrateJob job(CalibrateParameters{CalibrationTypesEnum::KVA4_GAIN, "KVA4:1", {0, 3}, {"KVA4:1:CH1"}});
    job.addLivedataEventHandler(count.callback());
    runSuccessfully(job);
    EXPECT_EQ(
        lastParametersText(),
        R"({"calibration_type":"kva4_gain","calibration_path":"KVA4:1","indexes":[0,3],"paths":["KVA4:1:CH1"]})");
    // Exactly one header and one finished message frame the CALIBRATION_LIVE_ROWS rows.
    EXPECT_EQ(count.headers, 1);
    EXPECT_EQ(count.rows, static_cast<int>(CALIBRATION_LIVE_ROWS));
    EXPECT_EQ(count.finished, 1);

    // An unknown type never reaches the workstation.
    const std::size_t starts = station->requestCount("/job/start");
    // The constructor is expected to throw, so ADD_FAILURE and doJob run only if it does not. The
    // start count afterwards shows no request was made.
    try {
        CalibrateJob unknown(CalibrateParameters{static_cast<CalibrationTypesEnum>(22), "", {}, {}});
        ADD_FAILURE() << "built";
        link->doJob(unknown);
    } catch (const VarnelLinkException& e) {
        EXPECT_EQ(e.getError().code, ErrorCodeEnum::CALIBRATION_TYPE_UNKNOWN);
    }
    EXPECT_EQ(station->requestCount("/job/start"), starts);
}

TEST_F(CalibrationOnDouble, CalibrationDataOfEveryTypeRoundTrips) {
    const struct {
        const char* dataType;
        CalibrationDataTypeEnum read;
    } cases[] = {{"float", CalibrationDataTypeEnum::FLOAT},
                 {"float_vector", CalibrationDataTypeEnum::FLOAT_VECTOR},
                 {"spectra", CalibrationDataTypeEnum::SPECTRA},
                 {"string", CalibrationDataTypeEnum::STRING}};
    // Each data type is stored at its own index pair {index, 7}, so one case cannot read another
    // case's item.
    std::uint64_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataType);
        // Every data member is filled, and only data_type decides which one is sent.
        const SetCalibrationDataParameters written{"dc",
                                                   "MAIN:1:POT",
                                                   {index, 7},
                                                   c.dataType,
                                                   -0.25,
                                                   {1.0, 2.5, -3.0},
                                                   {{0.1, {1.0, -2.0}}, {1e5, {3.5, 0.0}}},
                                                   "shunt 1"};
        LiveDataCount count;
        SetCalibrationDataJob set(written, count.callback());
        runSuccessfully(set);
        EXPECT_EQ(lastParametersText(), boost::json::serialize(set.getParameterObject()));
        EXPECT_EQ(count.rows, static_cast<int>(CALIBRATION_LIVE_ROWS));

        GetCalibrationDataJob get({"dc", "MAIN:1:POT", {index, 7}});
        runSuccessfully(get);
        // The getter matching the type read back must return what was written.
        EXPECT_EQ(get.getCalibrationDataType(), c.read);
        switch (c.read) {
        case CalibrationDataTypeEnum::FLOAT:
            EXPECT_EQ(get.getFloatData(), written.float_data);
            break;
        case CalibrationDataTypeEnum::FLOAT_VECTOR:
            EXPECT_EQ(get.getFloatVectorData(), written.float_vector_data);
            break;
        case CalibrationDataTypeEnum::SPECTRA:
            EXPECT_EQ(get.getSpectraData(), written.spectra_data);
            break;
        default:
            EXPECT_EQ(get.getStringData(), written.string_data);
        }
        ++index;
    }
    // an item that was never written fails the job on the workstation; nothing is read
    GetCalibrationDataJob missing({"dc", "MAIN:1:POT", {99}});
    EXPECT_EQ(link->doJob(missing).code, ErrorCodeEnum::ID_NOT_FOUND);
    // The failed job read nothing, so the type stays UNDEFINED.
    EXPECT_EQ(missing.getCalibrationDataType(), CalibrationDataTypeEnum::UNDEFINED);
}

TEST_F(CalibrationOnDouble, MeshFileUploadedInChunksAndDownloadedOnOneLineOrWrapped) {
    // larger than one upload chunk, and every byte value
    std::string mesh = R"({"mesh": [)";
    // Growing the text past DATA_CHUNK_SIZE_LIMIT forces appendToResource to send at least two
    // append requests. The 256 trailing byte values, NUL included, check that the transfer is
    // byte-exact.
    while (mesh.size() < Resource::DATA_CHUNK_SIZE_LIMIT + 1000)
        mesh += "0.125, ";
    mesh += "1]}";
    for (int b = 0; b < 256; ++b)
        mesh.push_back(static_cast<char>(b));
    const auto resource = link->createResource(ResourceTypeEnum::CALIB_MESH, "mesh.json");
    ASSERT_TRUE(resource.has_value());
    ASSERT_TRUE(link->appendToResource(*resource, std::vector<char>(mesh.begin(), mesh.end())).isNone());
    EXPECT_GE(station->requestCount("/CALIB_MESH/append"), 2u);

    SetMeshJsonFileJob set({resource->resource_id}, {}, {});
    runSuccessfully(set);
    EXPECT_EQ(device->mesh(), mesh);
    // The double returns the file either on one line or wrapped, and both forms must decode to the
    // same bytes.
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped);
        device->setMeshWrapped(wrapped);
        GetMeshJsonFileJob get;
        runSuccessfully(get);
        EXPECT_EQ(lastParametersText(), "{}");
        EXPECT_EQ(bytesText(get.getJobResult()), mesh);
    }

    SetMeshJsonFileJob unknown({"res-unknown"}, {}, {});
    // An unknown resource id and a resource of another type each fail the job, and the stored mesh
    // stays unchanged.
    EXPECT_EQ(link->doJob(unknown).code, ErrorCodeEnum::ID_NOT_FOUND);
    const auto firmware = link->createResource(ResourceTypeEnum::FIRMWARE_UPDATE, "update.vfu");
    ASSERT_TRUE(firmware.has_value());
    SetMeshJsonFileJob wrongType({firmware->resource_id}, {}, {});
    EXPECT_EQ(link->doJob(wrongType).code, ErrorCodeEnum::RESOURCE_TYPE_MISMATCH);
    EXPECT_EQ(device->mesh(), mesh);
}

// Results of the wrong shape fail the job with the reader's error, without throwing out of doJob and
// without leaving anything behind on the connection.
TEST_F(CalibrationOnDouble, MalformedResultsFailTheJob) {
    // Installs a script that makes the double return result for the given job type, then expects
    // that job to fail.
    const auto check = [&](AbstractMeasurementJob& job, const std::string& type, const char* result) {
        SCOPED_TRACE(type + ": " + result);
        expectMalformedResultFails(job, type, calibrationScriptWithResult(type, boost::json::parse(result)));
    };
    GetHardwareSettingsJob settings({}, {});
    // This result has no async_channels member, and the test expects the job to fail.
    check(settings, "get_hardware_settings",
          R"({"sync_channels": [], "impedance_configurations": [], "output_potentiostats": []})");
    GetCalibrationDataJob data({"dc", "", {}});
    check(data, JobNames::GET_CALIBRATION_DATA_JOB_NAME,
          R"({"data": {"type": "float_vector", "value": [1, "x"]}})");
    // The malformed data leave the type unset.
    EXPECT_EQ(data.getCalibrationDataType(), CalibrationDataTypeEnum::UNDEFINED);
    GetMeshJsonFileJob mesh;
    // One content carries an escaped NUL, and the other gives file as a string instead of an
    // object.
    check(mesh, JobNames::GET_MESH_JSON_FILE_JOB_NAME, R"({"file": {"content": "QUJD\u0000REVG"}})");
    check(mesh, JobNames::GET_MESH_JSON_FILE_JOB_NAME, R"({"file": "QUJD"})");
    // Neither failure leaves any decoded bytes behind.
    EXPECT_TRUE(mesh.getJobResult().empty());
}
