/*
 * Converts the generated single-sine parameters to and from JSON, with the sweep settings nested
 * in "frequency_range".
 */
#include "json_common/job_parameters/eisparametersgenerate_json.h"

#include "json_common/job_parameters/frequency_range_json.h"

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const EisParametersGenerate& p) {
    object result;
    result["bias"] = finiteOrNull(p.bias);
    result["frequency_range"] = generatedRangeToJson(p);
    writeOptionalDriftCorrection(result, p.drift_correction);
    target = std::move(result);
}

// Only "bias" is required outside the range; input that fails the checks gives the default record.
EisParametersGenerate tag_invoke(value_to_tag<EisParametersGenerate>, const value& source) {
    return readGeneratedRecord(requireParameterObject(source), {"bias"}).value_or(EisParametersGenerate{});
}

} // namespace boost::json
