/*
 * Plain records for a single-sine spectrum given point by point: each entry sets one frequency
 * with its amplitude and its pre-measurement and measurement durations and wave counts. The record
 * adds a DC bias and an optional drift correction. Boost.Describe lists the members so that the
 * shared row converters can walk them.
 */
#pragma once
// Parameters of the "eis_table" job: single-sine spectrum given as a table of frequency points.

#include "json_common/job_parameters/drift_correction.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <vector>

struct EisParametersFrequencyTableEntry {
    double frequency = 0.0;
    double amplitude = 0.0; // AC peak amplitude
    double pre_duration = 0.0;
    uint64_t pre_waves = 0;
    double meas_duration = 0.0;
    uint64_t meas_waves = 0;

    friend bool operator==(const EisParametersFrequencyTableEntry&,
                           const EisParametersFrequencyTableEntry&) = default;
};
// Written table rows take their member order from this list.
BOOST_DESCRIBE_STRUCT(EisParametersFrequencyTableEntry, (),
                      (frequency, amplitude, pre_duration, pre_waves, meas_duration, meas_waves))

struct EisParametersFrequencyTable {
    double bias = 0.0;
    std::vector<EisParametersFrequencyTableEntry> spectrum;
    std::optional<DriftCorrection> drift_correction;

    friend bool operator==(const EisParametersFrequencyTable&, const EisParametersFrequencyTable&) = default;
};
BOOST_DESCRIBE_STRUCT(EisParametersFrequencyTable, (), (bias, spectrum, drift_correction))
