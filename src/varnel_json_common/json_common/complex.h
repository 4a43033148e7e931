#pragma once
// JSON form of a complex number: {"real": re, "imag": im}, both as floating-point numbers.
// Depends on Boost.JSON and the standard library.

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include <complex>
#include <concepts>

namespace boost::json {

void writeComplex(value& target, const std::complex<double>& number);

// A template so that only a complex number itself matches: every double converts to std::complex<double>,
// and a plain overload would make value_from of any double write {"real", "imag"}.
template <class T>
requires std::same_as<T, std::complex<double>>
void tag_invoke(value_from_tag, value& target, const T& number) {
    writeComplex(target, number);
}
// Strict: throws system_error not_object for a non-object, out_of_range for a missing part and
// not_double for a part that is not a floating-point token (whole-number tokens included).
std::complex<double> tag_invoke(value_to_tag<std::complex<double>>, const value& source);

} // namespace boost::json
