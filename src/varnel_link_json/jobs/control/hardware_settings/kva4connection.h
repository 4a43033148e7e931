#pragma once

// One input channel of a KVA4 add-on card, and an impedance formed between two of them. Both are plain
// values; the locator texts are built here and never parsed. Depends on UserPolynomial only.

#include "json_common/vector.h"

#include <cstdint>
#include <string>

struct Kva4Connection {
    std::uint64_t card_index = 0;
    std::uint64_t connector_index = 0;
    UserPolynomial polynomial; // raw value to DC value; also enters the impedance calculation
    std::string dimension;     // empty: the operation using the connection picks its default
    std::string unit;          // likewise

    // "KVA4-<card>-CH<connector>"
    std::string getChannelName() const;
    // "KVA4:<card>:CH<connector>~KVA4:<card>:ADC<connector>"
    std::string getPath() const;

    // Lexicographic by card, connector, polynomial (coefficient by coefficient, a proper prefix first),
    // dimension, unit (bytes as unsigned). A NaN coefficient sorts after every number and equal to any
    // other NaN, so the order stays a strict weak ordering and sets of connections are well defined.
    bool operator<(const Kva4Connection& other) const;
};

struct Kva4ImpedanceConfiguration {
    Kva4Connection numerator;
    Kva4Connection denominator;
    std::string impedance_name; // empty: "<numerator channel name>/<denominator channel name>"
};
