/*
 * Plain record of a galvanostatic spectrum given point by point; it reuses the single-sine table
 * entries and adds current amplitude limits.
 */
#pragma once
// Parameters of the "geis_va_table" job: galvanostatic spectrum from a table of frequency points.

#include "json_common/job_parameters/drift_correction.h"
#include "json_common/job_parameters/eisparametersfrequencytable.h"

#include <boost/describe/class.hpp>

#include <optional>
#include <vector>

// In JSON, bias, both amplitude limits and drift correction sit on the outer object, and the
// spectrum sits under "frequency_range".
struct GeisVaParametersFrequencyTable {
    double bias = 0.0; // DC current bias
    double minimum_current_amplitude = 0.0;
    double maximum_current_amplitude = 0.0;
    std::vector<EisParametersFrequencyTableEntry> spectrum;
    std::optional<DriftCorrection> drift_correction;

    friend bool operator==(const GeisVaParametersFrequencyTable&,
                           const GeisVaParametersFrequencyTable&) = default;
};
BOOST_DESCRIBE_STRUCT(GeisVaParametersFrequencyTable, (),
                      (bias, minimum_current_amplitude, maximum_current_amplitude, spectrum,
                       drift_correction))
