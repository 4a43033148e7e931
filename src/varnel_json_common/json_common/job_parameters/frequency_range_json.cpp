/*
 * Validates and converts the "frequency_range" forms used by the impedance parameter records.
 * Before any value is read, the readers run checkedFrequencyRange over all required members. A
 * missing or wrong-kind member therefore gives nullopt, which the callers turn into a default
 * record. After that, errors come only from the conversions themselves, such as not_exact for a
 * count of 2.5. The writers pass every double through finiteOrNull and write counts unchanged, and
 * the per-job tag_invoke overloads add their own outer members.
 */
#include "json_common/job_parameters/frequency_range_json.h"

#include "json_common/job_parameters/drift_correction_json.h"

const boost::json::object& requireParameterObject(const boost::json::value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        throwJsonError(boost::json::error::not_object);
    }
    return *object;
}

// An empty key list passes. A null member fails, so a NaN that finiteOrNull wrote as null reads
// back as a default record.
bool hasNumberMembers(const boost::json::object& object, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        const auto* member = object.if_contains(key);
        if (member == nullptr || !isJsonNumber(*member)) {
            return false;
        }
    }
    return true;
}

// The checks run in this order: the outer numbers, the range's kind, its numbers, then the table
// member. An empty table_key skips the last check.
const boost::json::object* checkedFrequencyRange(const boost::json::object& outer,
                                                 std::initializer_list<std::string_view> outer_numbers,
                                                 std::initializer_list<std::string_view> range_numbers,
                                                 std::string_view table_key) {
    if (!hasNumberMembers(outer, outer_numbers)) {
        return nullptr;
    }
    const auto* range_value = outer.if_contains("frequency_range");
    if (range_value == nullptr || !range_value->is_object()) {
        return nullptr;
    }
    const auto& range = range_value->get_object();
    if (!hasNumberMembers(range, range_numbers)) {
        return nullptr;
    }
    if (!table_key.empty()) {
        const auto* table = range.if_contains(table_key);
        if (table == nullptr || !table->is_array()) {
            return nullptr;
        }
    }
    return &range;
}

// Callers run checkedFrequencyRange first, so at() finds the key; the value may be any JSON number
// kind.
double numberMember(const boost::json::object& object, std::string_view key) {
    return jsonNumberToDouble(object.at(key));
}

uint64_t countMember(const boost::json::object& object, std::string_view key) {
    return jsonNumberToExactUnsigned(object.at(key));
}

std::optional<bool> optionalBoolMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    if (member == nullptr || !member->is_bool()) {
        return std::nullopt;
    }
    return member->get_bool();
}

// Bias and drift correction are not part of the range; callers put them on the outer object.
// Counts need no finiteOrNull.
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
    range["spectrum"] = tableRowsToJson(spectrum);
    return range;
}

// Example: "meas_waves": 2.5 passes the number check, but countMember then throws not_exact.
// "meas_waves": "10" fails the check and gives nullopt. "bias" is read unconditionally, so
// outer_numbers must include it. The range's "type" is not checked.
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
    // With an empty range list, only the array kind of "spectrum" is checked; its rows are not
    // inspected until they are read.
    const auto* range = checkedFrequencyRange(outer, outer_numbers, {}, "spectrum");
    if (range == nullptr) {
        return std::nullopt;
    }
    EisParametersFrequencyTable p;
    p.bias = numberMember(outer, "bias");
    p.spectrum = readDescribedRecord<std::vector<EisParametersFrequencyTableEntry>>(range->at("spectrum"));
    p.drift_correction = readOptionalDriftCorrection(outer);
    return p;
}

// The range is taken by rvalue and moved into the result.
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
