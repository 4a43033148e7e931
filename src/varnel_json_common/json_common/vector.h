#pragma once
// Correction polynomials (UserPolynomial) and frequency-keyed complex maps (calibration spectra) with
// their JSON forms. Depends on complex.h, Boost.JSON and the standard library.

#include "json_common/complex.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include <concepts>
#include <initializer_list>
#include <map>
#include <vector>

struct UserPolynomial {
    // The identity polynomial.
    UserPolynomial() = default;
    // An empty list gives the identity polynomial as well.
    UserPolynomial(std::vector<double> coefficients_in);
    UserPolynomial(std::initializer_list<double> coefficients_in);

    // Lexicographic on the coefficients; a NaN makes the first differing position decide false.
    bool operator<(const UserPolynomial& other) const;
    friend bool operator==(const UserPolynomial&, const UserPolynomial&) = default;

    // Constant term first.
    std::vector<double> coefficients{0.0, 1.0};
};

// Calibration spectrum: frequency (ascending, unique) to complex value.
using FrequencyComplexMap = std::map<double, std::complex<double>>;

namespace boost::json {

// A bare array of floating-point numbers; an empty polynomial gives [].
void writeUserPolynomial(value& target, const UserPolynomial& polynomial);

// A template so that only a polynomial itself matches: a std::vector<double> converts to UserPolynomial,
// and a plain overload would write every vector of doubles as a polynomial (an empty one as [0.0, 1.0]).
template <class T>
requires std::same_as<T, UserPolynomial>
void tag_invoke(value_from_tag, value& target, const T& polynomial) {
    writeUserPolynomial(target, polynomial);
}
// Non-arrays and [] give the identity; a non-numeric element throws system_error (not_number).
UserPolynomial tag_invoke(value_to_tag<UserPolynomial>, const value& source);

// An object keyed by the frequency as "{:.15e}" in ascending order, each value a complex object.
void tag_invoke(value_from_tag, value& target, const FrequencyComplexMap& map);
// Strict: a non-object throws system_error (not_object); keys are read like strtod (std::stod errors
// std::invalid_argument / std::out_of_range); of two keys with the same frequency the first wins.
FrequencyComplexMap tag_invoke(value_to_tag<FrequencyComplexMap>, const value& source);

} // namespace boost::json
