#pragma once

// The service job "set_calibration_data" (tool-symbol prefix in its type text): writes one item of the
// workstation's calibration data, addressed by calibration type text, path and indexes, all passed
// unchanged. It runs as an impedance job (live data go to its callbacks) and reads no result. Only the
// data member named by `data_type` is sent; any other `data_type` sends the type alone. Has no XML form
// and is not rebuilt from job information.

#include "json_common/vector.h"
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjob.h"
#include "varnel_link_json/jobs/calibration/calibrationdatatype.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <cstdint>
#include <string>
#include <vector>

struct SetCalibrationDataParameters {
    std::string calibration_type; // a calibration type text such as "dc"
    std::string calibration_path;
    std::vector<std::uint64_t> indexes;
    std::string data_type; // "float", "float_vector", "spectra" or "string"
    double float_data = 0.0;
    std::vector<double> float_vector_data;
    FrequencyComplexMap spectra_data;
    std::string string_data;

    friend bool operator==(const SetCalibrationDataParameters&,
                           const SetCalibrationDataParameters&) = default;
};

// {"calibration_type", "calibration_path", "indexes", "data": {"type", "value"}}
template <>
boost::json::object
MeasurementJobTemplate<SetCalibrationDataParameters,
                       &JobNames::SET_CALIBRATION_DATA_JOB_NAME>::getParameterObject() const;

class SetCalibrationDataJob
    : public AcMeasurementJob<SetCalibrationDataParameters, &JobNames::SET_CALIBRATION_DATA_JOB_NAME> {
    using Base = AcMeasurementJob<SetCalibrationDataParameters, &JobNames::SET_CALIBRATION_DATA_JOB_NAME>;

public:
    // The forms of every impedance job. A spectrum to send that holds a NaN frequency (it has no place in
    // the ordered spectrum and no text the workstation reads as a frequency) is refused here, before
    // anything can be sent: VarnelLinkException carrying PARAMETER_IS_NOT_A_NUMBER.
    explicit SetCalibrationDataJob(const SetCalibrationDataParameters& parameters)
        : Base(checked(parameters)) {}
    SetCalibrationDataJob(const SetCalibrationDataParameters& parameters, const MetaData& metaData)
        : Base(checked(parameters), metaData) {}
    SetCalibrationDataJob(const SetCalibrationDataParameters& parameters, AcLiveDataCallback&& callback)
        : Base(checked(parameters), std::move(callback)) {}
    SetCalibrationDataJob(const SetCalibrationDataParameters& parameters, AcLiveDataCallback&& callback,
                          const MetaData& metaData)
        : Base(checked(parameters), std::move(callback), metaData) {}
    SetCalibrationDataJob(const SetCalibrationDataParameters& parameters, AcLiveDataCallbackList&& callbacks)
        : Base(checked(parameters), std::move(callbacks)) {}
    SetCalibrationDataJob(const SetCalibrationDataParameters& parameters, AcLiveDataCallbackList&& callbacks,
                          const MetaData& metaData)
        : Base(checked(parameters), std::move(callbacks), metaData) {}

private:
    static const SetCalibrationDataParameters& checked(const SetCalibrationDataParameters& parameters);
};
