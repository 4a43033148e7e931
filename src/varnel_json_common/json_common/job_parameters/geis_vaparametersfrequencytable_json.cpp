/*
 * Converts the galvanostatic table parameters by reusing the single-sine table reader and writer
 * and adding the two current amplitude limits as outer members.
 */
#include "json_common/job_parameters/geis_vaparametersfrequencytable_json.h"

#include "json_common/job_parameters/frequency_range_json.h"

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const GeisVaParametersFrequencyTable& p) {
    object result;
    result["bias"] = finiteOrNull(p.bias);
    result["minimum_current_amplitude"] = finiteOrNull(p.minimum_current_amplitude);
    result["maximum_current_amplitude"] = finiteOrNull(p.maximum_current_amplitude);
    result["frequency_range"] = tableRangeToJson(p.spectrum);
    writeOptionalDriftCorrection(result, p.drift_correction);
    target = std::move(result);
}

GeisVaParametersFrequencyTable tag_invoke(value_to_tag<GeisVaParametersFrequencyTable>, const value& source) {
    const auto& outer = requireParameterObject(source);
    // All three outer numbers are checked together with the range, so the two limits read below
    // always exist.
    auto table = readTableRecord(outer, {"bias", "minimum_current_amplitude", "maximum_current_amplitude"});
    if (!table) {
        return {};
    }
    // The initializers follow the struct's declaration order; the spectrum is moved out of the
    // temporary.
    return GeisVaParametersFrequencyTable{table->bias, numberMember(outer, "minimum_current_amplitude"),
                                          numberMember(outer, "maximum_current_amplitude"),
                                          std::move(table->spectrum), table->drift_correction};
}

} // namespace boost::json
