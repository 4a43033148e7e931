#pragma once
// The value encoding of the binary dataset payloads: IEEE 754 binary64, little-endian, no padding.
// On a little-endian host a value is a plain copy. Depends on the standard library only.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// Reads the value at `bytes`, which need not be aligned.
inline double valueAt(const char* bytes) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, bytes, VALUE_SIZE);
    if constexpr (std::endian::native != std::endian::little) {
        bits = std::byteswap(bits);
    }
    return std::bit_cast<double>(bits);
}

// Walks encoded values, so that a column is built straight from the bytes: no zero-filled column first.
class ValueIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = double;

    ValueIterator() = default;
    explicit ValueIterator(const char* bytes) : at(bytes) {}
    double operator*() const { return valueAt(at); }
    double operator[](difference_type n) const {
        return valueAt(at + n * static_cast<difference_type>(VALUE_SIZE));
    }
    ValueIterator& operator++() {
        at += VALUE_SIZE;
        return *this;
    }
    ValueIterator operator++(int) {
        ValueIterator old = *this;
        ++*this;
        return old;
    }
    ValueIterator& operator--() {
        at -= VALUE_SIZE;
        return *this;
    }
    ValueIterator operator--(int) {
        ValueIterator old = *this;
        --*this;
        return old;
    }
    ValueIterator& operator+=(difference_type n) {
        at += n * static_cast<difference_type>(VALUE_SIZE);
        return *this;
    }
    ValueIterator& operator-=(difference_type n) { return *this += -n; }
    friend ValueIterator operator+(ValueIterator i, difference_type n) { return i += n; }
    friend ValueIterator operator+(difference_type n, ValueIterator i) { return i += n; }
    friend ValueIterator operator-(ValueIterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(ValueIterator a, ValueIterator b) {
        return (a.at - b.at) / static_cast<difference_type>(VALUE_SIZE);
    }
    friend auto operator<=>(const ValueIterator&, const ValueIterator&) = default;

private:
    const char* at = nullptr;
};

// The `count` values at `bytes` as a new column.
inline std::vector<double> readColumn(const char* bytes, std::size_t count) {
    return std::vector<double>(ValueIterator(bytes), ValueIterator(bytes + count * VALUE_SIZE));
}

} // namespace BinaryValues
