/*
 * Converts the point-by-point single-sine parameters to and from JSON, with bias and drift
 * correction on the outer object and the rows under "frequency_range".
 */
#include "json_common/job_parameters/eisparametersfrequencytable_json.h"

#include "json_common/job_parameters/frequency_range_json.h"

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const EisParametersFrequencyTable& p) {
    object result;
    result["bias"] = finiteOrNull(p.bias);
    result["frequency_range"] = tableRangeToJson(p.spectrum);
    writeOptionalDriftCorrection(result, p.drift_correction);
    target = std::move(result);
}

// A missing or wrong-kind required member gives the all-zero record instead of an error.
EisParametersFrequencyTable tag_invoke(value_to_tag<EisParametersFrequencyTable>, const value& source) {
    return readTableRecord(requireParameterObject(source), {"bias"}).value_or(EisParametersFrequencyTable{});
}

} // namespace boost::json
