/*
 * Converts EisMultisineParametersGenerate to and from a two-level layout. The bias and the two
 * optional members sit on the outer parameter object, and every sweep and multisine value sits in
 * a nested range object. Writing fills the range first and then wraps it with
 * multisineParameterObject. Reading checks the outer and range keys through checkedFrequencyRange
 * before it pulls each field by name.
 */
#include "json_common/job_parameters/eismultisineparametersgenerate_json.h"

#include "json_common/job_parameters/frequency_range_json.h"

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const EisMultisineParametersGenerate& p) {
    object range;
    // The sweep-start members are written by writeSweepStart and read back by readSweepStart, so
    // both directions stay paired.
    writeSweepStart(range, p);
    // Doubles go through finiteOrNull because JSON has no NaN or infinity; counts are unsigned
    // integers and need no mapping.
    range["amplitude"] = finiteOrNull(p.amplitude);
    range["meas_duration"] = finiteOrNull(p.meas_duration);
    range["meas_waves"] = p.meas_waves;
    range["multisine_pre_waves"] = p.multisine_pre_waves;
    range["multisine_meas_waves"] = p.multisine_meas_waves;
    range["multisine_decades"] = p.multisine_decades;
    range["multisine_starting_harmonic"] = p.multisine_starting_harmonic;
    // bias, multisine_wave_in_result and drift_correction are passed apart from the range because
    // the reader takes all three from the outer object.
    target =
        multisineParameterObject(p.bias, std::move(range), p.multisine_wave_in_result, p.drift_correction);
}

EisMultisineParametersGenerate tag_invoke(value_to_tag<EisMultisineParametersGenerate>, const value& source) {
    const auto& outer = requireParameterObject(source);
    // The second list names the range keys, including those that readSweepStart consumes. This job
    // passes no third argument, while the table job passes "harmonics" there.
    const auto* range = checkedFrequencyRange(
        outer, {"bias"},
        {"min_frequency", "max_frequency", "start_frequency", "points_per_decade_upper",
         "points_per_decade_lower", "pre_duration", "pre_waves", "amplitude", "meas_duration", "meas_waves",
         "multisine_pre_waves", "multisine_meas_waves", "multisine_decades", "multisine_starting_harmonic"},
        {});
    // When the shape check fails, the reader returns a default-constructed record instead of
    // throwing.
    if (range == nullptr) {
        return {};
    }
    EisMultisineParametersGenerate p;
    p.bias = numberMember(outer, "bias");
    readSweepStart(p, *range);
    p.amplitude = numberMember(*range, "amplitude");
    p.meas_duration = numberMember(*range, "meas_duration");
    p.meas_waves = countMember(*range, "meas_waves");
    p.multisine_pre_waves = countMember(*range, "multisine_pre_waves");
    p.multisine_meas_waves = countMember(*range, "multisine_meas_waves");
    p.multisine_decades = countMember(*range, "multisine_decades");
    p.multisine_starting_harmonic = countMember(*range, "multisine_starting_harmonic");
    // An absent member leaves the optional unset, and is left out again when the record is written
    // back.
    p.multisine_wave_in_result = optionalBoolMember(outer, "multisine_wave_in_result");
    p.drift_correction = readOptionalDriftCorrection(outer);
    return p;
}

} // namespace boost::json
