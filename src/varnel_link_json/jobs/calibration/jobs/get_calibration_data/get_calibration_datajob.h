#pragma once

// The service job "get_calibration_data" (tool-symbol prefix in its type text): reads one item of the
// workstation's calibration data back, addressed like the writing job. The item is typed; read the data
// type first, then the matching accessor. Has no XML form and is not rebuilt from job information.

#include "json_common/vector.h"
#include "varnel_link_json/jobs/calibration/calibrationdatatype.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct GetCalibrationDataParameters {
    std::string calibration_type;
    std::string calibration_path;
    std::vector<std::uint64_t> indexes;

    friend bool operator==(const GetCalibrationDataParameters&,
                           const GetCalibrationDataParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(GetCalibrationDataParameters, (), (calibration_type, calibration_path, indexes))

class GetCalibrationDataJob
    : public MeasurementJobTemplate<GetCalibrationDataParameters, &JobNames::GET_CALIBRATION_DATA_JOB_NAME> {
public:
    using MeasurementJobTemplate::MeasurementJobTemplate;
    explicit GetCalibrationDataJob(const GetCalibrationDataParameters& parameters,
                                   const JobOptions& options = {})
        : MeasurementJobTemplate(parameters, options) {}

    // Reads "result"."data" {"type", "value"}. An absent or unusable result, data or type, a value that is
    // null or a flag, and a type text not known here leave the item as it was. A value that does not fit
    // its type (or a spectrum frequency that is no number) throws the JSON library's conversion error and
    // also leaves the item as it was: type and value change together or not at all.
    void extractJobResult(const boost::json::object& message) override;

    // None checks the data type: a member of another type holds its initial value or an earlier reading.
    CalibrationDataTypeEnum getCalibrationDataType() const { return dataType; }
    double getFloatData() const { return floatData; }
    std::vector<double> getFloatVectorData() const { return floatVectorData; }
    FrequencyComplexMap getSpectraData() const { return spectraData; }
    std::string getStringData() const { return stringData; }

private:
    CalibrationDataTypeEnum dataType = CalibrationDataTypeEnum::UNDEFINED;
    double floatData = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> floatVectorData;
    FrequencyComplexMap spectraData;
    std::string stringData;
};
