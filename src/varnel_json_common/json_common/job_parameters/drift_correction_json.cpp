/*
 * Maps DriftCorrection to and from its names through one three-entry table that both directions
 * share. It also reads and writes the optional DRIFT_CORRECTION_KEY member.
 */
#include "json_common/job_parameters/drift_correction_json.h"

#include "json_common/name_table.h"

#include <array>
#include <utility>

namespace {

// These spellings are the same as the enumerator names from BOOST_DESCRIBE_ENUM, so the strict
// described reader accepts the same texts.
constexpr std::array<std::pair<DriftCorrection, std::string_view>, 3> DRIFT_CORRECTION_NAMES{{
    {DriftCorrection::FULL, "FULL"},
    {DriftCorrection::DC_ONLY, "DC_ONLY"},
    {DriftCorrection::OFF, "OFF"},
}};

} // namespace

std::string_view driftCorrectionName(DriftCorrection correction) {
    return nameInTable(DRIFT_CORRECTION_NAMES, correction).value_or("FULL");
}

std::optional<DriftCorrection> readOptionalDriftCorrection(const boost::json::object& object) {
    const auto* member = object.if_contains(DRIFT_CORRECTION_KEY);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    return valueInTable(DRIFT_CORRECTION_NAMES, std::string_view(member->get_string()));
}

void writeOptionalDriftCorrection(boost::json::object& object,
                                  const std::optional<DriftCorrection>& correction) {
    // When the optional is unset, no member is written, which leaves the choice to the
    // workstation's default.
    if (correction) {
        object[DRIFT_CORRECTION_KEY] = driftCorrectionName(*correction);
    }
}
