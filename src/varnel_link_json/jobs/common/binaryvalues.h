#pragma once
// The value encoding of the binary dataset payloads: IEEE 754 binary64, little-endian, no padding.
// On a little-endian host a column is one block copy. Depends on the standard library only.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace BinaryValues {

constexpr std::size_t VALUE_SIZE = sizeof(double);
static_assert(VALUE_SIZE == 8 && std::numeric_limits<double>::is_iec559);

inline void append(std::string& out, const std::vector<double>& values) {
    if constexpr (std::endian::native == std::endian::little) {
        out.append(reinterpret_cast<const char*>(values.data()), values.size() * VALUE_SIZE);
    } else {
        for (const double value : values) {
            const auto bits = std::byteswap(std::bit_cast<std::uint64_t>(value));
            out.append(reinterpret_cast<const char*>(&bits), VALUE_SIZE);
        }
    }
}

// Fills `values`, already sized, from the bytes at `bytes`.
inline void read(const char* bytes, std::vector<double>& values) {
    if (values.empty()) {
        return; // memcpy must not see the null data pointer of an empty column
    }
    std::memcpy(values.data(), bytes, values.size() * VALUE_SIZE);
    if constexpr (std::endian::native != std::endian::little) {
        for (double& value : values) {
            value = std::bit_cast<double>(std::byteswap(std::bit_cast<std::uint64_t>(value)));
        }
    }
}

// `count` columns of `rows` zeros, each sized on its own: filling from one prototype column would hold a
// column more than the payload needs while the copies are made.
inline std::vector<std::vector<double>> columns(std::size_t count, std::size_t rows) {
    std::vector<std::vector<double>> result(count);
    for (std::vector<double>& column : result) {
        column.resize(rows);
    }
    return result;
}

} // namespace BinaryValues
