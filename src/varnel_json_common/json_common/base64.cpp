/*
 * Decodes standard base64 text into bytes, and predicts the decoded size from the length and the
 * trailing padding alone. decodeBase64 normalises its input by calling itself again. With Skip it
 * strips CR, LF, spaces and tabs and calls itself with Refuse; with Optional padding it appends
 * the missing "=" and calls itself with the defaults. The final call decodes four-character groups
 * through a lookup table built at compile time, and every failure is a thrown std::runtime_error.
 */
#include "json_common/base64.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>

namespace {

// 6-bit value of each base64 character, -1 for characters outside the alphabet.
constexpr std::array<std::int8_t, 256> makeBase64Table() {
    std::array<std::int8_t, 256> table{};
    // Filled with -1 first so that every byte outside the alphabet, "=" included, is rejected by
    // base64Value.
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> BASE64_TABLE = makeBase64Table();

std::uint32_t base64Value(char c) {
    const std::int8_t value = BASE64_TABLE[static_cast<unsigned char>(c)];
    if (value < 0) {
        throw std::runtime_error("Invalid Base64 character.");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::size_t> decodedBase64Size(std::string_view text) {
    const std::size_t n = text.size();
    if (n % 4 != 0) {
        return std::nullopt;
    }
    if (n == 0) {
        return 0;
    }
    std::size_t size = n / 4 * 3;
    // Only the last two characters are inspected and the rest is not validated: "abc=" gives 4 / 4
    // * 3 - 1 = 2.
    if (text[n - 1] == '=' && text[n - 2] == '=') {
        size -= 2;
    } else if (text[n - 1] == '=') {
        size -= 1;
    }
    return size;
}

std::vector<std::uint8_t> decodeBase64(const std::string& text, Base64Breaks breaks, Base64Padding padding) {
    if (breaks == Base64Breaks::Skip && text.find_first_of("\r\n \t") != std::string::npos) {
        std::string joined;
        joined.reserve(text.size());
        std::copy_if(text.begin(), text.end(), std::back_inserter(joined),
                     [](char c) { return c != '\r' && c != '\n' && c != ' ' && c != '\t'; });
        return decodeBase64(joined, Base64Breaks::Refuse, padding);
    }
    // A text that carries padding must carry it in place; one without any is completed here.
    if (padding == Base64Padding::Optional && text.size() % 4 >= 2 && text.find('=') == std::string::npos) {
        // A remainder of 2 gets "==" and a remainder of 3 gets "=", so "abc" becomes "abc=" and
        // decodes to 2 bytes; a remainder of 1 is left alone and fails the length check below.
        return decodeBase64(text + std::string(4 - text.size() % 4, '='), Base64Breaks::Refuse);
    }
    const std::size_t n = text.size();
    if (n % 4 != 0) {
        throw std::runtime_error("Invalid Base64 string length.");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(n / 4 * 3);
    for (std::size_t group = 0; group < n; group += 4) {
        const char c3 = text[group + 2];
        const char c4 = text[group + 3];
        const bool last = group + 4 == n;
        // Padding only closes the text: "xx==" or "xxx=".
        const bool pad3 = c3 == '=';
        const bool pad4 = c4 == '=';
        // Rejects padding in any group but the last, and a "=" in third place followed by a data
        // character, as in "ab=c".
        if ((pad3 || pad4) && (!last || (pad3 && !pad4))) {
            throw std::runtime_error("Invalid Base64 padding.");
        }
        const std::uint32_t bits = base64Value(text[group]) << 18 | base64Value(text[group + 1]) << 12 |
                                   (pad3 ? 0 : base64Value(c3) << 6) | (pad4 ? 0 : base64Value(c4));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (!pad3) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
        if (!pad4) {
            bytes.push_back(static_cast<std::uint8_t>(bits));
        }
    }
    return bytes;
}
