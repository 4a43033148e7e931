#include "json_common/job_parameters/frequency_range_json.h"

#include "json_common/job_parameters/drift_correction_json.h"
#include "json_common/job_parameters/parameter_record_json.h"

boost::json::object generatedRangeToJson(const EisParametersGenerate& p) {
    boost::json::object range;
    writeSweepStart(range, p);
    range["meas_duration"] = finiteOrNull(p.meas_duration);
    range["meas_waves"] = p.meas_waves;
    range["amplitude"] = finiteOrNull(p.amplitude);
    return range;
}

boost::json::object tableRangeToJson(const std::vector<EisParametersFrequencyTableEntry>& spectrum) {
    boost::json::object range;
    range["type"] = "table";
    range["spectrum"] = describedRowsToJson(spectrum);
    return range;
}

std::optional<EisParametersGenerate>
readGeneratedRecord(const boost::json::object& outer, std::initializer_list<std::string_view> outer_numbers) {
    const auto* range = checkedFrequencyRange(
        outer, outer_numbers,
        {"min_frequency", "max_frequency", "start_frequency", "points_per_decade_upper",
         "points_per_decade_lower", "pre_duration", "pre_waves", "meas_duration", "meas_waves", "amplitude"},
        {});
    if (range == nullptr) {
        return std::nullopt;
    }
    EisParametersGenerate p;
    p.bias = numberMember(outer, "bias");
    readSweepStart(p, *range);
    p.meas_duration = numberMember(*range, "meas_duration");
    p.meas_waves = countMember(*range, "meas_waves");
    p.amplitude = numberMember(*range, "amplitude");
    p.drift_correction = readOptionalDriftCorrection(outer);
    return p;
}

std::optional<EisParametersFrequencyTable>
readTableRecord(const boost::json::object& outer, std::initializer_list<std::string_view> outer_numbers) {
    const auto* range = checkedFrequencyRange(outer, outer_numbers, {}, "spectrum");
    if (range == nullptr) {
        return std::nullopt;
    }
    EisParametersFrequencyTable p;
    p.bias = numberMember(outer, "bias");
    p.spectrum = describedRowsFromJson<EisParametersFrequencyTableEntry>(range->at("spectrum").get_array());
    p.drift_correction = readOptionalDriftCorrection(outer);
    return p;
}

boost::json::object multisineParameterObject(double bias, boost::json::object&& range,
                                             const std::optional<bool>& wave_in_result,
                                             const std::optional<DriftCorrection>& drift_correction) {
    boost::json::object result;
    result["bias"] = finiteOrNull(bias);
    result["frequency_range"] = std::move(range);
    if (wave_in_result) {
        result["multisine_wave_in_result"] = *wave_in_result;
    }
    writeOptionalDriftCorrection(result, drift_correction);
    return result;
}
