#pragma once
// Parameters of the "eis_multisine" job: generated single-sine spectrum whose lowest decades are measured
// as one multisine point.

#include "json_common/job_parameters/drift_correction.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>

struct EisMultisineParametersGenerate {
    double bias = 0.0;
    double min_frequency = 0.0;
    double max_frequency = 0.0;
    double start_frequency = 0.0;
    uint64_t points_per_decade_upper = 0;
    uint64_t points_per_decade_lower = 0;
    double pre_duration = 0.0;
    uint64_t pre_waves = 0;
    double amplitude = 0.0; // peak of the summed wave, not of one tone
    double meas_duration = 0.0;
    uint64_t meas_waves = 0;
    uint64_t multisine_pre_waves = 0; // 0 turns pre-conditioning off
    uint64_t multisine_meas_waves = 0;
    uint64_t multisine_decades = 0;           // 0 disables the multisine
    uint64_t multisine_starting_harmonic = 0; // lowest excited bin: 1, 2 or 3
    std::optional<bool> multisine_wave_in_result;
    std::optional<DriftCorrection> drift_correction;

    friend bool operator==(const EisMultisineParametersGenerate&,
                           const EisMultisineParametersGenerate&) = default;
};
BOOST_DESCRIBE_STRUCT(EisMultisineParametersGenerate, (),
                      (bias, min_frequency, max_frequency, start_frequency, points_per_decade_upper,
                       points_per_decade_lower, pre_duration, pre_waves, amplitude, meas_duration, meas_waves,
                       multisine_pre_waves, multisine_meas_waves, multisine_decades,
                       multisine_starting_harmonic, multisine_wave_in_result, drift_correction))
