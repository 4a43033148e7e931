/*
 * Builds the parameter object of set_calibration_data and refuses spectra that cannot be sent
 * before a job exists. getParameterObject sets the fixed outer keys and a "data" object whose
 * "value" depends on the data_type text. checked runs inside the base initializer of every
 * constructor, so a refused spectrum throws before the AcMeasurementJob base is built.
 */
#include "varnel_link_json/jobs/calibration/jobs/set_calibration_data/set_calibration_datajob.h"

#include "json_common/json_util.h"
#include "varnel_link_json/varnellinkexception.h"

#include <boost/json/value_from.hpp>

#include <cmath>

template <>
boost::json::object
MeasurementJobTemplate<SetCalibrationDataParameters,
                       &JobNames::SET_CALIBRATION_DATA_JOB_NAME>::getParameterObject() const {
    const SetCalibrationDataParameters& p = parameters;
    boost::json::object data;
    // The type text is sent as given, even when it matches no branch below; in that case no
    // "value" is added.
    data["type"] = p.data_type;
    if (p.data_type == CalibrationDataTypeText::FLOAT)
        data["value"] = finiteOrNull(p.float_data);
    else if (p.data_type == CalibrationDataTypeText::FLOAT_VECTOR)
        data["value"] = toJsonArray(p.float_vector_data, finiteOrNull);
    else if (p.data_type == CalibrationDataTypeText::SPECTRA)
        data["value"] = boost::json::value_from(p.spectra_data);
    else if (p.data_type == CalibrationDataTypeText::STRING)
        data["value"] = p.string_data;
    boost::json::object object;
    // Room for the four keys set below.
    object.reserve(4);
    object["calibration_type"] = p.calibration_type;
    object["calibration_path"] = p.calibration_path;
    object["indexes"] = describedValueToJson(p.indexes);
    object["data"] = std::move(data);
    return object;
}

const SetCalibrationDataParameters&
SetCalibrationDataJob::checked(const SetCalibrationDataParameters& parameters) {
    // Only a spectrum that will be sent is checked; spectra_data under another data_type is never
    // serialized.
    if (parameters.data_type == CalibrationDataTypeText::SPECTRA) {
        for (const auto& [frequency, value] : parameters.spectra_data)
            if (std::isnan(frequency))
                throw VarnelLinkException(ErrorObject(ErrorCodeEnum::PARAMETER_IS_NOT_A_NUMBER,
                                                      "parameter '{0}' is not a number",
                                                      std::string("spectra_data")));
    }
    // Returns the same reference, so the call can stand directly in the base initializer.
    return parameters;
}
