/*
 * Reads one typed calibration item from a get_calibration_data result. extractJobResult walks from
 * the result object to "data" and then to its "type" and "value", and returns quietly at any
 * missing or wrongly typed step. It then picks the reader by the type text: readDescribedRecord
 * for float, float vector and string, and readSpectrum for spectra. Only the member of that type
 * and dataType are replaced.
 */
#include "varnel_link_json/jobs/calibration/jobs/get_calibration_data/get_calibration_datajob.h"

#include "json_common/describedrecord_json.h"
#include "varnel_link_json/jobs/control/jobresult.h"

#include <boost/json/value_to.hpp>
#include <boost/system/system_error.hpp>

#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// The spectrum reader reports a frequency key that is no finite number (NaN included) as a standard
// exception; here it becomes the conversion error every other malformed value gives.
FrequencyComplexMap readSpectrum(const boost::json::value& value) {
    // Failed spectrum keys map to one error kind: invalid_argument becomes "not a number" and
    // out_of_range becomes "not a finite number", both as the not_number JSON error, so callers
    // catch a single error type.
    try {
        return boost::json::value_to<FrequencyComplexMap>(value);
    } catch (const std::invalid_argument&) {
        throw boost::system::system_error(boost::json::make_error_code(boost::json::error::not_number),
                                          "spectrum frequency is not a number");
    } catch (const std::out_of_range&) {
        throw boost::system::system_error(boost::json::make_error_code(boost::json::error::not_number),
                                          "spectrum frequency is not a finite number");
    }
}

} // namespace

void GetCalibrationDataJob::extractJobResult(const boost::json::object& message) {
    namespace Text = CalibrationDataTypeText;
    const boost::json::object* result = resultObject(message);
    if (result == nullptr)
        return;
    const boost::json::value* data = result->if_contains("data");
    if (data == nullptr || !data->is_object())
        return;
    const boost::json::value* type = data->get_object().if_contains("type");
    if (type == nullptr || !type->is_string())
        return;
    const boost::json::value* value = data->get_object().if_contains("value");
    // Null and booleans are refused here for every type before any conversion; other values that
    // do not fit are left for the readers to throw on.
    if (value == nullptr || value->is_null() || value->is_bool())
        return;
    // A text outside the four known ones falls through every branch below and changes nothing.
    const std::string_view text = type->get_string();
    // Each branch converts completely before it touches the item.
    if (text == Text::FLOAT) {
        floatData = readDescribedRecord<double>(*value);
        dataType = CalibrationDataTypeEnum::FLOAT;
    } else if (text == Text::FLOAT_VECTOR) {
        floatVectorData = readDescribedRecord<std::vector<double>>(*value);
        dataType = CalibrationDataTypeEnum::FLOAT_VECTOR;
    } else if (text == Text::SPECTRA) {
        spectraData = readSpectrum(*value);
        dataType = CalibrationDataTypeEnum::SPECTRA;
    } else if (text == Text::STRING) {
        stringData = readDescribedRecord<std::string>(*value);
        dataType = CalibrationDataTypeEnum::STRING;
    }
}
