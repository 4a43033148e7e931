/*
 * Formats KVA4 locator texts and orders connections so that they can serve as std::set keys, as
 * the hardware-settings helper uses them. The ordering compares the slot first and falls back to
 * the polynomial, dimension and unit only when the slots match.
 */
#include "varnel_link_json/jobs/control/hardware_settings/kva4connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>

namespace {

std::weak_ordering compareCoefficients(double a, double b) {
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    // NaN is neither less nor greater than anything, so it is ranked explicitly: two NaNs are
    // equivalent, and a NaN is greater than any number.
    if (aNan || bNan)
        return aNan == bNan ? std::weak_ordering::equivalent
                            : (aNan ? std::weak_ordering::greater : std::weak_ordering::less);
    // 0.0 and -0.0 come out equivalent here.
    return a < b ? std::weak_ordering::less
                 : (b < a ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

std::weak_ordering comparePolynomials(const UserPolynomial& a, const UserPolynomial& b) {
    const std::size_t common = std::min(a.coefficients.size(), b.coefficients.size());
    for (std::size_t i = 0; i < common; ++i)
        if (const std::weak_ordering order = compareCoefficients(a.coefficients[i], b.coefficients[i]);
            order != 0)
            return order;
    // When all common coefficients are equal, the shorter list sorts first, so {1, 2} comes before
    // {1, 2, 3}. Equal sizes give equivalent.
    return a.coefficients.size() <=> b.coefficients.size();
}

} // namespace

std::string Kva4Connection::getChannelName() const {
    return fmt::format("KVA4-{}-CH{}", card_index, connector_index);
}

std::string Kva4Connection::getPath() const {
    return fmt::format("KVA4:{}:CH{}~KVA4:{}:ADC{}", card_index, connector_index, card_index,
                       connector_index);
}

bool Kva4Connection::operator<(const Kva4Connection& other) const {
    if (card_index != other.card_index)
        return card_index < other.card_index;
    if (connector_index != other.connector_index)
        return connector_index < other.connector_index;
    if (const std::weak_ordering order = comparePolynomials(polynomial, other.polynomial); order != 0)
        return order < 0;
    if (dimension != other.dimension)
        return dimension < other.dimension;
    return unit < other.unit;
}
