#include "json_common/vector.h"

#include "json_common/json_util.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>
#include <string>

UserPolynomial::UserPolynomial(std::vector<double> coefficients_in) {
    if (!coefficients_in.empty()) {
        coefficients = std::move(coefficients_in);
    }
}

UserPolynomial::UserPolynomial(std::initializer_list<double> coefficients_in)
    : UserPolynomial(std::vector<double>(coefficients_in)) {}

bool UserPolynomial::operator<(const UserPolynomial& other) const {
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        if (i >= other.coefficients.size()) {
            return false;
        }
        const double left = coefficients[i];
        const double right = other.coefficients[i];
        // A NaN on either side counts as a difference and compares false.
        if (!(left == right)) {
            return left < right;
        }
    }
    return coefficients.size() < other.coefficients.size();
}

namespace {

// strtod-like: leading blanks skipped, trailing text ignored. NaN would break the map's ordering and
// infinity is no frequency, so both are refused like out-of-range keys.
double frequencyFromKey(boost::json::string_view key) {
    const double frequency = std::stod(std::string(key));
    if (std::isnan(frequency)) {
        throw std::invalid_argument("stod");
    }
    if (std::isinf(frequency)) {
        throw std::out_of_range("stod");
    }
    return frequency;
}

} // namespace

namespace boost::json {

void writeUserPolynomial(value& target, const UserPolynomial& polynomial) {
    target = toJsonArray(polynomial.coefficients, finiteOrNull);
}

UserPolynomial tag_invoke(value_to_tag<UserPolynomial>, const value& source) {
    const auto* elements = source.if_array();
    if (elements == nullptr || elements->empty()) {
        return UserPolynomial{};
    }
    std::vector<double> coefficients;
    coefficients.reserve(elements->size());
    for (const auto& element : *elements) {
        coefficients.push_back(jsonNumberToDouble(element));
    }
    return UserPolynomial(std::move(coefficients));
}

void tag_invoke(value_from_tag, value& target, const FrequencyComplexMap& map) {
    object result;
    for (const auto& [frequency, number] : map) {
        // Two frequencies equal in 16 significant digits share a key; the later (larger) one stays.
        result[fmt::format("{:.15e}", frequency)] = value_from(number);
    }
    target = std::move(result);
}

FrequencyComplexMap tag_invoke(value_to_tag<FrequencyComplexMap>, const value& source) {
    const auto* members = source.if_object();
    if (members == nullptr) {
        throwJsonError(error::not_object);
    }
    FrequencyComplexMap map;
    for (const auto& member : *members) {
        const double frequency = frequencyFromKey(member.key());
        // Every value must still read; of two names for one frequency ("10", "1e1") the first counts.
        map.try_emplace(frequency, value_to<std::complex<double>>(member.value()));
    }
    return map;
}

} // namespace boost::json
