#pragma once

// "calibrate": one calibration run of the workstation. It runs as an impedance job: the impedance live
// data that arrive meanwhile go to its callbacks. It reads no result; the outcome is the job
// information. The caller names the calibration by CalibrationTypesEnum; the job holds and sends its text.
// The XML form is written only (files show what ran); nothing reads it back.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

enum class CalibrationTypesEnum : std::int32_t {
    DUMP = 0,
    LOAD,
    DC, // full DC calibration, the one offered for ordinary use
    MAIN_SHUNTS_DC,
    EXTERNAL_POTENTIOSTAT_DC,
    FILTER,
    GAIN,
    KVA_FILTER,
    KVA_GAIN,
    KVA4_FILTER,
    KVA4_GAIN,
    KVA4_DC_GAIN,
    VOLTAGE_RANGE,
    SHUNT_OPEN,
    SHUNT_LOAD,
    SHUNT_SHORT,
    SHUNT_REFERENCE,
    MAIN_VOLTAGE_RANGE,
    MAIN_SHUNT_OPEN,
    MAIN_SHUNT_LOAD,
    MAIN_SHUNT_SHORT,
    REFERENCE_ADC,
};
BOOST_DESCRIBE_ENUM(CalibrationTypesEnum, DUMP, LOAD, DC, MAIN_SHUNTS_DC, EXTERNAL_POTENTIOSTAT_DC, FILTER,
                    GAIN, KVA_FILTER, KVA_GAIN, KVA4_FILTER, KVA4_GAIN, KVA4_DC_GAIN, VOLTAGE_RANGE,
                    SHUNT_OPEN, SHUNT_LOAD, SHUNT_SHORT, SHUNT_REFERENCE, MAIN_VOLTAGE_RANGE, MAIN_SHUNT_OPEN,
                    MAIN_SHUNT_LOAD, MAIN_SHUNT_SHORT, REFERENCE_ADC)

// The wire text of a calibration type ("dc", "kva4_gain", ...); empty for a value that names no type, so
// that such a value can never pass for a real calibration.
std::string calibrationTypesEnumToString(CalibrationTypesEnum type);

// What the caller fills.
struct CalibrateParameters {
    CalibrationTypesEnum calibration_type{};
    std::string calibration_path; // passed unchanged
    std::vector<std::uint64_t> indexes;
    std::vector<std::string> paths;
};

// What the job holds and sends: the same with the type as its text.
struct CalibrateParametersString {
    std::string calibration_type;
    std::string calibration_path;
    std::vector<std::uint64_t> indexes;
    std::vector<std::string> paths;

    friend bool operator==(const CalibrateParametersString&, const CalibrateParametersString&) = default;
};
BOOST_DESCRIBE_STRUCT(CalibrateParametersString, (), (calibration_type, calibration_path, indexes, paths))

// CALIBRATION_TYPE_UNKNOWN for a type value that names no calibration.
std::expected<CalibrateParametersString, ErrorObject>
toCalibrateParametersString(const CalibrateParameters& p);

template <>
template <>
void MeasurementJobTemplate<CalibrateParametersString, &JobNames::CALIBRATE_JOB_NAME>::
    SerializableParameterStruct<CalibrateParametersString>::acceptSerializer(
        VXml::XmlSerializer& serializer) const;
template <>
template <>
std::shared_ptr<MeasurementParameters>
MeasurementJobTemplate<CalibrateParametersString, &JobNames::CALIBRATE_JOB_NAME>::SerializableParameterStruct<
    CalibrateParametersString>::fromXmlElement(tinyxml2::XMLElement* element);

class CalibrateJob : public AcMeasurementJob<CalibrateParametersString, &JobNames::CALIBRATE_JOB_NAME> {
public:
    using AcMeasurementJob::AcMeasurementJob;
    // No callbacks, empty meta data, default options. A type value that names no calibration is refused
    // here, before anything can be sent: VarnelLinkException carrying CALIBRATION_TYPE_UNKNOWN.
    explicit CalibrateJob(const CalibrateParameters& parameters);
};
