#pragma once
// The wire cannot carry NaN or an infinity: a number that reaches a job's parameters from Python is
// refused with ValueError when it is assigned or when the job is built, not when the job is sent.

#include "json_common/vector.h"

#include <pybind11/pybind11.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace varnel_py {

inline double requireFinite(double value, const char* what) {
    if (!std::isfinite(value))
        throw pybind11::value_error(std::string(what) + " must be a finite number");
    return value;
}

inline const std::vector<double>& requireFinite(const std::vector<double>& values, const char* what) {
    for (double value : values)
        requireFinite(value, what);
    return values;
}

inline const UserPolynomial& requireFinite(const UserPolynomial& polynomial, const char* what) {
    requireFinite(polynomial.coefficients, what);
    return polynomial;
}

inline const FrequencyComplexMap& requireFinite(const FrequencyComplexMap& spectrum, const char* what) {
    for (const auto& [frequency, value] : spectrum) {
        requireFinite(frequency, what);
        requireFinite(value.real(), what);
        requireFinite(value.imag(), what);
    }
    return spectrum;
}

} // namespace varnel_py
