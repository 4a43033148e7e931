// The calibration and service jobs offline: their wire forms, the refusals made before anything is sent,
// and the readers of calibration data and of the mesh file.
#include "controltesthelpers.h"

#include "varnel_link_json/jobs/calibration/jobs/calibrate/calibratejob.h"
#include "varnel_link_json/jobs/calibration/jobs/get_calibration_data/get_calibration_datajob.h"
#include "varnel_link_json/jobs/calibration/jobs/get_mesh_json_file/get_mesh_json_filejob.h"
#include "varnel_link_json/jobs/calibration/jobs/set_calibration_data/set_calibration_datajob.h"
#include "varnel_link_json/jobs/calibration/jobs/set_mesh_json_file/set_mesh_json_filejob.h"
#include "varnel_link_json/varnellinkexception.h"

#include <boost/beast/core/detail/base64.hpp>
#include <boost/json/serialize.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace control_test;

namespace {

// A NaN frequency used as a spectrum key in the refusal case.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Wraps a result in the JOB_DONE message shape that processJobResult and extractJobResult take,
// with a finished job_info.
boost::json::object done(const boost::json::value& result) {
    return boost::json::object{{"type", "JOB_DONE"},
                               {"job_info", object(R"({"job_id": "j", "type": "t", "status": "FINISHED"})")},
                               {"result", result}};
}

// Returns the error code if build throws VarnelLinkException, or nullopt if it does not throw. Any
// other exception passes through.
std::optional<ErrorCodeEnum> refusalOf(const std::function<void()>& build) {
    try {
        build();
    } catch (const VarnelLinkException& e) {
        return e.getError().code;
    }
    return std::nullopt;
}

} // namespace

TEST(CalibrateJob, TypeTextsAndUnknownTypesRefusedBeforeSending) {
    const struct {
        std::int32_t value;
        const char* text;
    } known[] = {
        {0, "dump"}, {2, "dc"}, {4, "external_potentiostat_dc"}, {10, "kva4_gain"}, {21, "reference_adc"}};
    // Each enumeration value maps to a lowercase text, and the job stores that text, not the
    // enumeration, in its parameters.
    for (const auto& c : known) {
        EXPECT_EQ(calibrationTypesEnumToString(static_cast<CalibrationTypesEnum>(c.value)), c.text);
        const CalibrateJob job(CalibrateParameters{static_cast<CalibrationTypesEnum>(c.value), "P", {}, {}});
        EXPECT_EQ(job.getParameters().calibration_type, c.text);
    }
    // A value outside the enumeration is no calibration: it was once sent as a full DC calibration.
    for (const std::int32_t value : {22, 1000, -1}) {
        SCOPED_TRACE(value);
        const CalibrateParameters p{static_cast<CalibrationTypesEnum>(value), "", {}, {}};
        EXPECT_EQ(calibrationTypesEnumToString(p.calibration_type), "");
        EXPECT_EQ(toCalibrateParametersString(p).error().code, ErrorCodeEnum::CALIBRATION_TYPE_UNKNOWN);
        EXPECT_EQ(refusalOf([&] { CalibrateJob job(p); }), ErrorCodeEnum::CALIBRATION_TYPE_UNKNOWN);
    }
}

TEST(CalibrateJob, WireAndFileForms) {
    const CalibrateJob empty(CalibrateParameters{CalibrationTypesEnum::DC, "", {}, {}});
    // Keys keep this order, and empty lists are still written as [].
    EXPECT_EQ(boost::json::serialize(empty.getParameterObject()),
              R"({"calibration_type":"dc","calibration_path":"","indexes":[],"paths":[]})");
    EXPECT_EQ(empty.getName(), "calibrate");
    EXPECT_EQ(empty.getType(), 0);
    EXPECT_TRUE(empty.getFeatures().getCallbacks().empty());
    // The XML form wraps each list in an _element tag, and an empty list becomes a self-closing
    // tag.
    EXPECT_EQ(printXml(CalibrateJob::ParameterObject(empty.getParameters())),
              "<parameters><calibration_type>dc</calibration_type><calibration_path></calibration_path>"
              "<indexes_element/><paths_element/></parameters>");

    const CalibrateJob full(
        CalibrateParameters{CalibrationTypesEnum::KVA4_GAIN, "P", {1, 18446744073709551615ULL}, {"A", "B"}});
    // Indexes stay integer tokens, so the largest unsigned 64-bit value is sent exactly.
    EXPECT_EQ(boost::json::serialize(full.getParameterObject()),
              R"({"calibration_type":"kva4_gain","calibration_path":"P","indexes":[1,18446744073709551615],)"
              R"("paths":["A","B"]})");
    const std::string xml = printXml(CalibrateJob::ParameterObject(full.getParameters()));
    EXPECT_EQ(
        xml,
        "<parameters><calibration_type>kva4_gain</calibration_type><calibration_path>P</calibration_path>"
        "<indexes_element><index>1</index><index>18446744073709551615</index></indexes_element>"
        "<paths_element><path>A</path><path>B</path></paths_element></parameters>");
    // written only: nothing reads it back
    EXPECT_EQ(readXml<CalibrateJob>(xml.c_str()), nullptr);
}

TEST(SetCalibrationDataJob, OnlyTheNamedDataIsSent) {
    // All data members are filled, but each case below sends only the member named by data_type.
    SetCalibrationDataParameters p{
        "dc", "MAIN:1:POT", {0, 3}, "", 0.5, {}, {{1000.0, {1.0, 2.0}}, {10.0, {3.0, -4.0}}}, "abc"};
    const struct {
        const char* dataType;
        const char* data;
    } cases[] = {
        {"float", R"({"type":"float","value":5E-1})"},
        {"float_vector", R"({"type":"float_vector","value":[]})"},
        {"spectra", R"({"type":"spectra","value":{"1.000000000000000e+01":{"real":3E0,"imag":-4E0},)"
                    R"("1.000000000000000e+03":{"real":1E0,"imag":2E0}}})"},
        {"string", R"({"type":"string","value":"abc"})"},
        {"Float", R"({"type":"Float"})"},
        {"", R"({"type":""})"},
    };
    for (const auto& c : cases) {
        p.data_type = c.dataType;
        const SetCalibrationDataJob job(p);
        EXPECT_EQ(boost::json::serialize(job.getParameterObject()),
                  std::string(
                      R"({"calibration_type":"dc","calibration_path":"MAIN:1:POT","indexes":[0,3],"data":)") +
                      c.data + "}");
        EXPECT_EQ(job.getType(), 0);
        // This job has no XML form; printing gives an empty string.
        EXPECT_EQ(printXml(SetCalibrationDataJob::ParameterObject(p)), "");
    }
    EXPECT_EQ(SetCalibrationDataJob::name, "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/set_calibration_data");

    // A NaN frequency has no place in a spectrum: refused when the spectrum is what would be sent.
    p.spectra_data = {{NaN, {1.0, 0.0}}};
    p.data_type = "spectra";
    EXPECT_EQ(refusalOf([&] { SetCalibrationDataJob job(p, MetaData{}); }),
              ErrorCodeEnum::PARAMETER_IS_NOT_A_NUMBER);
    p.data_type = "float";
    EXPECT_EQ(refusalOf([&] { SetCalibrationDataJob job(p); }), std::nullopt);
}

TEST(GetCalibrationDataJob, ReadsEachDataTypeIntoItsOwnMember) {
    GetCalibrationDataJob job({"dc", "MAIN:1:POT", {1}});
    // A fresh job names no data type and holds NaN as its float.
    EXPECT_EQ(job.getCalibrationDataType(), CalibrationDataTypeEnum::UNDEFINED);
    EXPECT_TRUE(std::isnan(job.getFloatData()));
    EXPECT_EQ(boost::json::serialize(job.getParameterObject()),
              R"({"calibration_type":"dc","calibration_path":"MAIN:1:POT","indexes":[1]})");
    EXPECT_EQ(job.getName(), "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_calibration_data");

    job.processJobResult(done(object(R"({"data": {"type": "string", "value": "abc"}})")));
    EXPECT_EQ(job.getCalibrationDataType(), CalibrationDataTypeEnum::STRING);
    EXPECT_EQ(job.getStringData(), "abc");
    // Each result sets the type and only its own member, so the earlier string "abc" survives. The
    // integer 3 is accepted as a float.
    job.processJobResult(done(object(R"({"data": {"type": "float", "value": 3}})")));
    EXPECT_EQ(job.getCalibrationDataType(), CalibrationDataTypeEnum::FLOAT);
    EXPECT_EQ(job.getFloatData(), 3.0);
    EXPECT_EQ(job.getStringData(), "abc");
    job.processJobResult(done(object(R"({"data": {"type": "float_vector", "value": [1, 2.5]}})")));
    EXPECT_EQ(job.getFloatVectorData(), (std::vector<double>{1.0, 2.5}));
    job.processJobResult(done(object(R"({"data": {"type": "spectra", "value":
        {"1.000000000000000e+03": {"real": 1.0, "imag": 2.0}, "1e1": {"real": 3.0, "imag": -4.0},
         "10": {"real": 9.0, "imag": 9.0}}}})")));
    EXPECT_EQ(job.getCalibrationDataType(), CalibrationDataTypeEnum::SPECTRA);
    // "1e1" and "10" name one frequency: the first name's value is kept.
    EXPECT_EQ(job.getSpectraData(), (FrequencyComplexMap{{10.0, {3.0, -4.0}}, {1000.0, {1.0, 2.0}}}));
    // The float read earlier is still there after the spectra result.
    EXPECT_EQ(job.getFloatData(), 3.0);
    EXPECT_TRUE(job.wasSuccessful());
}

TEST(GetCalibrationDataJob, UnusableOrMalformedDataLeaveTheItem) {
    // Each of these has a missing or null value, a type that is not a known string, a bool for a
    // float, data that is not an object, or no data at all. Such results are skipped: the job
    // still succeeds, and nothing is set.
    const char* ignored[] = {
        R"({"data": {"type": "float", "value": null}})",
        R"({"data": {"type": "float"}})",
        R"({"data": {"type": 5, "value": 1.0}})",
        R"({"data": {"type": "integer", "value": 1}})",
        R"({"data": {"type": "float", "value": true}})",
        R"({"data": 7})",
        R"({"nothing": 1})",
    };
    for (const char* result : ignored) {
        SCOPED_TRACE(result);
        GetCalibrationDataJob job({});
        job.processJobResult(done(object(result)));
        EXPECT_TRUE(job.wasSuccessful());
        EXPECT_EQ(job.getCalibrationDataType(), CalibrationDataTypeEnum::UNDEFINED);
        EXPECT_TRUE(std::isnan(job.getFloatData()));
    }

    // A value that does not fit its type fails the job and changes neither the type nor any member:
    // the type never names data that were not read.
    const struct {
        const char* result;
        boost::json::error error;
    } malformed[] = {
        {R"({"data": {"type": "float", "value": "1"}})", boost::json::error::not_number},
        {R"({"data": {"type": "float_vector", "value": "x"}})", boost::json::error::not_array},
        {R"({"data": {"type": "float_vector", "value": [1, "a"]}})", boost::json::error::not_number},
        {R"({"data": {"type": "string", "value": 1}})", boost::json::error::not_string},
        {R"({"data": {"type": "spectra", "value": [1]}})", boost::json::error::not_object},
        {R"({"data": {"type": "spectra", "value": {"nan": {"real": 1.0, "imag": 0.0}}}})",
         boost::json::error::not_number},
        {R"({"data": {"type": "spectra", "value": {"abc": {"real": 1.0, "imag": 0.0}}}})",
         boost::json::error::not_number},
        {R"({"data": {"type": "spectra", "value": {"10": {"real": 1.0}}}})", boost::json::error::not_found},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.result);
        GetCalibrationDataJob job({});
        // Pre-loading a string item shows that a failed read leaves earlier data untouched.
        job.processJobResult(done(object(R"({"data": {"type": "string", "value": "kept"}})")));
        // extractJobResult throws the reader's error, while processJobResult catches it and
        // records JSON_MALFORMED on the job.
        EXPECT_EQ(thrownError([&] { job.extractJobResult(done(object(c.result))); }),
                  boost::json::make_error_code(c.error));
        EXPECT_NO_THROW(job.processJobResult(done(object(c.result))));
        EXPECT_EQ(job.getLastJobInfo().error.code, ErrorCodeEnum::JSON_MALFORMED);
        EXPECT_EQ(job.getCalibrationDataType(), CalibrationDataTypeEnum::STRING);
        EXPECT_EQ(job.getStringData(), "kept");
        EXPECT_TRUE(job.getFloatVectorData().empty());
        EXPECT_TRUE(job.getSpectraData().empty());
    }
}

TEST(GetMeshJsonFileJob, DecodesTheWholeFileOrFails) {
    GetMeshJsonFileJob job;
    EXPECT_TRUE(job.getJobResult().empty());
    EXPECT_EQ(boost::json::serialize(job.getParameterObject()), "{}");
    EXPECT_EQ(job.getName(), "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_mesh_json_file");

    // 60 bytes: one full line of 76 characters and a second one
    const std::string file = R"({"mesh": {"frequencies": [1.0, 10.0], "points": [[0, 1]]}}  )";
    ASSERT_EQ(file.size(), 60u);
    // The buffer holds 4 characters per started 3-byte group, so 60 bytes need (62 / 3) * 4 = 80.
    // encode returns the count actually written.
    std::string encoded(((file.size() + 2) / 3) * 4, '\0');
    encoded.resize(boost::beast::detail::base64::encode(encoded.data(), file.data(), file.size()));
    // Breaks the text after 76 characters with CRLF, which leaves 4 characters on the second line.
    const std::string wrapped = encoded.substr(0, 76) + "\r\n" + encoded.substr(76);
    const struct {
        std::string content;
        std::string bytes;
    } cases[] = {{encoded, file},
                 {wrapped, file},
                 {"", ""},
                 {"QUJDRA==", "ABCD"},
                 {"QUJDRA", "ABCD"},
                 {"QUJDREVG\n", "ABCDEF"},
                 {"QUJDREVGRw==", "ABCDEFG"}};
    for (const auto& c : cases) {
        job.processJobResult(
            done(boost::json::object{{"file", boost::json::object{{"content", c.content}}}}));
        EXPECT_TRUE(job.wasSuccessful()) << c.content;
        EXPECT_EQ(bytesText(job.getJobResult()), c.bytes) << c.content;
    }

    // Reloads the full file so the following cases can show it is kept.
    job.processJobResult(done(boost::json::object{{"file", boost::json::object{{"content", encoded}}}}));
    for (const char* ignored : {R"({"type": "JOB_DONE"})", R"({"type": "JOB_DONE", "result": [1]})"}) {
        // These are passed raw, without done: a message with no result, or with a result that is
        // not an object, is ignored.
        job.processJobResult(object(ignored));
        EXPECT_EQ(bytesText(job.getJobResult()), file) << ignored;
    }
    const struct {
        boost::json::value result;
        boost::json::error error;
    } malformed[] = {
        {object(R"({"file": "text"})"), boost::json::error::not_object},
        {object(R"({"nofile": {}})"), boost::json::error::not_object},
        {object(R"({"file": {"content": 5}})"), boost::json::error::not_string},
        {object(R"({"file": {"name": "mesh.json"}})"), boost::json::error::not_string},
        // a foreign character anywhere fails the whole file instead of cutting it short
        {boost::json::object{
             {"file", boost::json::object{{"content", encoded.substr(0, 76) + "-" + encoded.substr(76)}}}},
         boost::json::error::syntax},
        {object(R"({"file": {"content": "QUJDR"}})"), boost::json::error::syntax},
        {object(R"({"file": {"content": "QUJDRA="}})"), boost::json::error::syntax},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(boost::json::serialize(c.result));
        EXPECT_EQ(thrownError([&] { job.extractJobResult(done(c.result)); }),
                  boost::json::make_error_code(c.error));
        job.processJobResult(done(c.result));
        EXPECT_EQ(job.getLastJobInfo().error.code, ErrorCodeEnum::JSON_MALFORMED);
        EXPECT_EQ(bytesText(job.getJobResult()), file);
    }
}

TEST(SetMeshJsonFileJob, SendsTheIdentifierUnchanged) {
    const SetMeshJsonFileJob job({""}, {}, {});
    // The resource id is sent as given, even when empty.
    EXPECT_EQ(boost::json::serialize(job.getParameterObject()), R"({"resource_id":""})");
    EXPECT_EQ(printXml(SetMeshJsonFileJob::ParameterObject(job.getParameters())), "");
    // This job has no XML form in either direction.
    EXPECT_EQ(readXml<SetMeshJsonFileJob>("<parameters><resource_id>x</resource_id></parameters>"), nullptr);
}
