#pragma once
// How much drift correction an impedance measurement applies. Every impedance parameter record ends with
// an optional one; unset means the workstation's own default and no JSON member.

#include <boost/describe/enum.hpp>

enum class DriftCorrection {
    // Matched filter for a point with one recorded period, regression over period means above it.
    FULL = 0,
    // Regression only: for samples driven into nonlinearity, where unexcited bins carry distortion.
    DC_ONLY = 1,
    // Drift still estimated and reported per path, nothing subtracted.
    OFF = 2,
};
BOOST_DESCRIBE_ENUM(DriftCorrection, FULL, DC_ONLY, OFF)

inline constexpr char DRIFT_CORRECTION_KEY[] = "drift_correction";
