#pragma once
// Which two signal paths form one impedance (numerator divided by denominator) and its name.

#include <string>

struct ImpedanceConfiguration {
    std::string numerator;      // URI of the signal path in the numerator
    std::string denominator;    // URI of the signal path in the denominator
    std::string impedance_name; // empty: the workstation names it "numerator/denominator"

    friend bool operator==(const ImpedanceConfiguration&, const ImpedanceConfiguration&) = default;
};
