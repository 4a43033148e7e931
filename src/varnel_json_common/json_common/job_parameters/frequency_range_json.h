#pragma once
// The "frequency_range" forms shared by the potentiostatic and galvanostatic records, and the
// all-or-nothing member checks of their readers. Table rows go through the shared described-record reader
// and writer.

#include "json_common/describedrecord_json.h"
#include "json_common/job_parameters/eisparametersfrequencytable.h"
#include "json_common/job_parameters/eisparametersgenerate.h"
#include "json_common/json_util.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

// Throws not_object for a non-object.
const boost::json::object& requireParameterObject(const boost::json::value& source);

// True when every key is present and a JSON number.
bool hasNumberMembers(const boost::json::object& object, std::initializer_list<std::string_view> keys);

// The "frequency_range" object when the outer numbers and the range's numbers are all present, and the
// table member (if named) is an array; nothing otherwise, which the readers answer with the zero record.
const boost::json::object* checkedFrequencyRange(const boost::json::object& outer,
                                                 std::initializer_list<std::string_view> outer_numbers,
                                                 std::initializer_list<std::string_view> range_numbers,
                                                 std::string_view table_key);

double numberMember(const boost::json::object& object, std::string_view key);
// Throws not_exact unless the member is exactly an unsigned 64-bit integer.
uint64_t countMember(const boost::json::object& object, std::string_view key);

// Set only when the member is a JSON boolean.
std::optional<bool> optionalBoolMember(const boost::json::object& object, std::string_view key);

// Table rows in described order. Non-finite numbers become null, as every other number of these records.
template <typename Row> boost::json::array tableRowsToJson(const std::vector<Row>& rows) {
    return toJsonArray(rows, [](const Row& row) {
        boost::json::object object = describedRecordToJson(row);
        for (auto& member : object) {
            if (member.value().is_double()) {
                member.value() = finiteOrNull(member.value().get_double());
            }
        }
        return object;
    });
}

// The leading members of every generated range, "type" included, in their written order.
template <typename Parameters> void writeSweepStart(boost::json::object& range, const Parameters& p) {
    range["type"] = "generate";
    range["min_frequency"] = finiteOrNull(p.min_frequency);
    range["max_frequency"] = finiteOrNull(p.max_frequency);
    range["start_frequency"] = finiteOrNull(p.start_frequency);
    range["points_per_decade_upper"] = p.points_per_decade_upper;
    range["points_per_decade_lower"] = p.points_per_decade_lower;
    range["pre_duration"] = finiteOrNull(p.pre_duration);
    range["pre_waves"] = p.pre_waves;
}

// Reads what writeSweepStart writes (the range has been checked already).
template <typename Parameters> void readSweepStart(Parameters& p, const boost::json::object& range) {
    p.min_frequency = numberMember(range, "min_frequency");
    p.max_frequency = numberMember(range, "max_frequency");
    p.start_frequency = numberMember(range, "start_frequency");
    p.points_per_decade_upper = countMember(range, "points_per_decade_upper");
    p.points_per_decade_lower = countMember(range, "points_per_decade_lower");
    p.pre_duration = numberMember(range, "pre_duration");
    p.pre_waves = countMember(range, "pre_waves");
}

// The outer object of the multisine records: bias, range, then the two optional members when set.
boost::json::object multisineParameterObject(double bias, boost::json::object&& range,
                                             const std::optional<bool>& wave_in_result,
                                             const std::optional<DriftCorrection>& drift_correction);

boost::json::object generatedRangeToJson(const EisParametersGenerate& parameters);
boost::json::object tableRangeToJson(const std::vector<EisParametersFrequencyTableEntry>& spectrum);

// Bias, generated range and drift correction; nothing when a required member is missing or of the
// wrong kind (`outer_numbers` must all be numbers besides "bias"). Inexact counts throw not_exact.
std::optional<EisParametersGenerate>
readGeneratedRecord(const boost::json::object& outer, std::initializer_list<std::string_view> outer_numbers);

// Bias, spectrum and drift correction; nothing when a required member is missing or of the wrong kind.
std::optional<EisParametersFrequencyTable>
readTableRecord(const boost::json::object& outer, std::initializer_list<std::string_view> outer_numbers);
