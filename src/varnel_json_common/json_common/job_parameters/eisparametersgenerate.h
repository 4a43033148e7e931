#pragma once
// Parameters of the "eis" job: single-sine spectrum generated between frequency limits.

#include "json_common/job_parameters/drift_correction.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>

struct EisParametersGenerate {
    double bias = 0.0;
    double min_frequency = 0.0;
    double max_frequency = 0.0;
    double start_frequency = 0.0;         // sweeps up to max_frequency, then down to min_frequency
    uint64_t points_per_decade_upper = 0; // between 66 Hz and max_frequency
    uint64_t points_per_decade_lower = 0; // at min_frequency, changing linearly in between
    double pre_duration = 0.0;
    uint64_t pre_waves = 0;
    double meas_duration = 0.0;
    uint64_t meas_waves = 0;
    double amplitude = 0.0; // AC peak amplitude
    std::optional<DriftCorrection> drift_correction;

    friend bool operator==(const EisParametersGenerate&, const EisParametersGenerate&) = default;
};
BOOST_DESCRIBE_STRUCT(EisParametersGenerate, (),
                      (bias, min_frequency, max_frequency, start_frequency, points_per_decade_upper,
                       points_per_decade_lower, pre_duration, pre_waves, meas_duration, meas_waves, amplitude,
                       drift_correction))
