#pragma once
// Reading and writing the optional "drift_correction" member of impedance parameter objects.

#include "json_common/job_parameters/drift_correction.h"

#include <boost/json/object.hpp>

#include <optional>
#include <string_view>

// "FULL", "DC_ONLY" or "OFF" (exact); a value outside the three reads as "FULL".
std::string_view driftCorrectionName(DriftCorrection correction);

// Unset when the member is absent, not a text or an unknown text. Never throws.
std::optional<DriftCorrection> readOptionalDriftCorrection(const boost::json::object& object);

// Sets (or replaces) the member when the optional holds a value; otherwise leaves the object alone.
void writeOptionalDriftCorrection(boost::json::object& object,
                                  const std::optional<DriftCorrection>& correction);
