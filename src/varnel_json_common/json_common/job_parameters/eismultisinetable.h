#pragma once
// Parameters of the "eis_multisine_table" job: one multisine given by its fundamental and harmonics.

#include "json_common/job_parameters/drift_correction.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <vector>

struct EisMultiSineTableEntry {
    uint64_t harmonic = 0; // multiple of the fundamental frequency
    double weight = 0.0;   // weight of this harmonic's amplitude

    friend bool operator==(const EisMultiSineTableEntry&, const EisMultiSineTableEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(EisMultiSineTableEntry, (), (harmonic, weight))

struct EisMultiSineTable {
    double bias = 0.0;
    double pre_duration = 0.0;
    uint64_t pre_waves = 0;
    double meas_duration = 0.0;
    uint64_t meas_waves = 0;
    double amplitude = 0.0; // peak of the summed wave
    double fundamental_frequency = 0.0;
    std::vector<EisMultiSineTableEntry> harmonics;
    std::optional<bool> multisine_wave_in_result;
    std::optional<DriftCorrection> drift_correction;

    friend bool operator==(const EisMultiSineTable&, const EisMultiSineTable&) = default;
};
BOOST_DESCRIBE_STRUCT(EisMultiSineTable, (),
                      (bias, pre_duration, pre_waves, meas_duration, meas_waves, amplitude,
                       fundamental_frequency, harmonics, multisine_wave_in_result, drift_correction))
