/*
 * Converts generated galvanostatic parameters by translating them to and from
 * EisParametersGenerate. The shared generated-range writer and reader handle the sweep, and the
 * two current amplitude limits are handled here as outer members. Members are written in this
 * order: bias, the two limits, "frequency_range", then drift correction.
 */
#include "json_common/job_parameters/geis_vaparametersgenerate_json.h"

#include "json_common/job_parameters/frequency_range_json.h"

namespace boost::json {

// The positional initialization follows EisParametersGenerate's member order. Swapping two double
// members there would still compile and would silently swap the values in the output. Drift
// correction is left empty because generatedRangeToJson ignores it; the record's own drift
// correction is written below.
void tag_invoke(value_from_tag, value& target, const GeisVaParametersGenerate& p) {
    const EisParametersGenerate range{p.bias,
                                      p.min_frequency,
                                      p.max_frequency,
                                      p.start_frequency,
                                      p.points_per_decade_upper,
                                      p.points_per_decade_lower,
                                      p.pre_duration,
                                      p.pre_waves,
                                      p.meas_duration,
                                      p.meas_waves,
                                      p.amplitude,
                                      std::nullopt};
    object result;
    result["bias"] = finiteOrNull(p.bias);
    result["minimum_current_amplitude"] = finiteOrNull(p.minimum_current_amplitude);
    result["maximum_current_amplitude"] = finiteOrNull(p.maximum_current_amplitude);
    result["frequency_range"] = generatedRangeToJson(range);
    writeOptionalDriftCorrection(result, p.drift_correction);
    target = std::move(result);
}

GeisVaParametersGenerate tag_invoke(value_to_tag<GeisVaParametersGenerate>, const value& source) {
    const auto& outer = requireParameterObject(source);
    // All three outer numbers are required in one check, so a missing limit gives the default
    // record instead of an at() exception below.
    const auto eis =
        readGeneratedRecord(outer, {"bias", "minimum_current_amplitude", "maximum_current_amplitude"});
    if (!eis) {
        return {};
    }
    // The initializer order must match GeisVaParametersGenerate exactly.
    return GeisVaParametersGenerate{eis->bias,
                                    eis->min_frequency,
                                    eis->max_frequency,
                                    eis->start_frequency,
                                    eis->points_per_decade_upper,
                                    eis->points_per_decade_lower,
                                    eis->pre_duration,
                                    eis->pre_waves,
                                    eis->meas_duration,
                                    eis->meas_waves,
                                    eis->amplitude,
                                    numberMember(outer, "minimum_current_amplitude"),
                                    numberMember(outer, "maximum_current_amplitude"),
                                    eis->drift_correction};
}

} // namespace boost::json
