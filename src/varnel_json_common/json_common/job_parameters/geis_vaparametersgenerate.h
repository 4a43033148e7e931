/*
 * Plain record of a generated galvanostatic spectrum: the single-sine generated settings plus
 * minimum and maximum current amplitudes and an optional drift correction.
 */
#pragma once
// Parameters of the "geis_va" job: generated galvanostatic spectrum with current amplitude limits.

#include "json_common/job_parameters/drift_correction.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>

// The first eleven members match EisParametersGenerate in order and type. The JSON converter
// copies between the two positionally, so both lists must stay in step.
struct GeisVaParametersGenerate {
    double bias = 0.0; // DC current bias
    double min_frequency = 0.0;
    double max_frequency = 0.0;
    double start_frequency = 0.0;
    uint64_t points_per_decade_upper = 0;
    uint64_t points_per_decade_lower = 0;
    double pre_duration = 0.0;
    uint64_t pre_waves = 0;
    double meas_duration = 0.0;
    uint64_t meas_waves = 0;
    // Written inside "frequency_range", unlike the two current limits that follow.
    double amplitude = 0.0;
    double minimum_current_amplitude = 0.0;
    double maximum_current_amplitude = 0.0;
    std::optional<DriftCorrection> drift_correction;

    friend bool operator==(const GeisVaParametersGenerate&, const GeisVaParametersGenerate&) = default;
};
BOOST_DESCRIBE_STRUCT(GeisVaParametersGenerate, (),
                      (bias, min_frequency, max_frequency, start_frequency, points_per_decade_upper,
                       points_per_decade_lower, pre_duration, pre_waves, meas_duration, meas_waves, amplitude,
                       minimum_current_amplitude, maximum_current_amplitude, drift_correction))
