#pragma once
// Description of one data column: measured dimension, unit and the urn of the measuring channel.
// No dependencies beyond the standard library.

#include <string>
#include <string_view>

struct ColumnHeader {
    ColumnHeader() = default;
    ColumnHeader(std::string_view dimension_in, std::string_view unit_in)
        : dimension(dimension_in), unit(unit_in) {}
    ColumnHeader(std::string_view dimension_in, std::string_view unit_in, std::string_view urn_in)
        : dimension(dimension_in), unit(unit_in), urn(urn_in) {}

    const std::string& getDimension() const { return dimension; }
    const std::string& getUnit() const { return unit; }
    const std::string& getUrn() const { return urn; }

    // Same column only when all three texts agree.
    friend bool operator==(const ColumnHeader&, const ColumnHeader&) = default;
    // Orders by urn, then dimension, then unit (plain byte-wise text order).
    bool operator<(const ColumnHeader& other) const;

    std::string dimension;
    std::string unit;
    std::string urn; // empty when the source named none
};
