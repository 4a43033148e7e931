/*
 * Converts EisMultiSineTable using the same outer-and-range layout as the generated multisine job.
 * The range is marked with type "table" and carries the fundamental frequency, timing, amplitude
 * and a harmonics array. The harmonics are the only part read with the strict described reader, so
 * they follow stricter error rules than the other fields.
 */
#include "json_common/job_parameters/eismultisinetable_json.h"

#include "json_common/job_parameters/frequency_range_json.h"

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const EisMultiSineTable& p) {
    object range;
    // The "type" member is written here, but it is not among the keys the reader requires.
    range["type"] = "table";
    range["fundamental_frequency"] = finiteOrNull(p.fundamental_frequency);
    range["pre_duration"] = finiteOrNull(p.pre_duration);
    range["pre_waves"] = p.pre_waves;
    range["meas_duration"] = finiteOrNull(p.meas_duration);
    range["meas_waves"] = p.meas_waves;
    range["amplitude"] = finiteOrNull(p.amplitude);
    range["harmonics"] = tableRowsToJson(p.harmonics);
    target =
        multisineParameterObject(p.bias, std::move(range), p.multisine_wave_in_result, p.drift_correction);
}

EisMultiSineTable tag_invoke(value_to_tag<EisMultiSineTable>, const value& source) {
    const auto& outer = requireParameterObject(source);
    // "harmonics" goes in the separate third argument, not in the list of number members.
    const auto* range = checkedFrequencyRange(
        outer, {"bias"},
        {"fundamental_frequency", "pre_duration", "pre_waves", "meas_duration", "meas_waves", "amplitude"},
        "harmonics");
    if (range == nullptr) {
        return {};
    }
    EisMultiSineTable p;
    p.bias = numberMember(outer, "bias");
    p.pre_duration = numberMember(*range, "pre_duration");
    p.pre_waves = countMember(*range, "pre_waves");
    p.meas_duration = numberMember(*range, "meas_duration");
    p.meas_waves = countMember(*range, "meas_waves");
    p.amplitude = numberMember(*range, "amplitude");
    p.fundamental_frequency = numberMember(*range, "fundamental_frequency");
    // A bad entry throws boost::system::system_error here instead of falling back to a default.
    // For example, {"harmonic": 1} with no weight fails with size_mismatch, and a harmonics value
    // that is not an array fails with not_array. Extra keys inside an entry are ignored.
    p.harmonics = readDescribedRecord<std::vector<EisMultiSineTableEntry>>(range->at("harmonics"));
    p.multisine_wave_in_result = optionalBoolMember(outer, "multisine_wave_in_result");
    p.drift_correction = readOptionalDriftCorrection(outer);
    return p;
}

} // namespace boost::json
