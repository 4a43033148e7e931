/*
 * Defines the ordering of column headers by comparing the three texts lexicographically through
 * std::tie.
 */
#include "json_common/protocol/columnheader.h"

#include <tuple>

bool ColumnHeader::operator<(const ColumnHeader& other) const {
    return std::tie(urn, dimension, unit) < std::tie(other.urn, other.dimension, other.unit);
}
