/*
 * Implements the impedance header records: the constructor fills in a missing impedance name from
 * the two locators, and the equality operators decide when two headers describe the same channels.
 */
#include "json_common/protocol/livedataheadereis.h"

#include <algorithm>

ImpedanceDataHeader::ImpedanceDataHeader(std::string_view numerator_in, std::string_view denominator_in,
                                         std::vector<ColumnHeader>&& columns_in,
                                         std::string_view impedance_name_in)
    : numerator(numerator_in), denominator(denominator_in), impedance_name(impedance_name_in),
      columns(std::move(columns_in)) {
    // Only an empty given name is replaced, and only when a locator is set; e.g. numerator "pot:1"
    // and denominator "ref:2" give getUri() "pot:1/ref:2" and the name "pot.1/ref.2".
    if (impedance_name.empty() && !(numerator.empty() && denominator.empty())) {
        impedance_name = getUri();
        std::replace(impedance_name.begin(), impedance_name.end(), ':', '.');
    }
}

std::string ImpedanceDataHeader::getUri() const {
    return numerator + "/" + denominator;
}

bool ImpedanceDataHeader::operator==(const ImpedanceDataHeader& other) const {
    return numerator == other.numerator && denominator == other.denominator;
}

bool PathDataHeader::operator==(const PathDataHeader& other) const {
    return uri == other.uri && columns == other.columns;
}

bool PotentiostatDataHeader::operator==(const PotentiostatDataHeader& other) const {
    return uri == other.uri && columns == other.columns;
}

bool LiveDataHeaderEis::operator==(const LiveDataHeaderEis& other) const {
    return impedances == other.impedances && paths == other.paths && async_paths == other.async_paths &&
           potentiostats == other.potentiostats;
}
