// Strict base64 decoding of the payload texts in JSON results. Any text decodes or throws the documented
// std::runtime_error; a decoded size matches the announced one, and every byte string survives an
// encode-decode round trip.
#include "fuzzsupport.h"

#include "json_common/base64.h"

#include <stdexcept>

namespace {

std::string encode(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            bits = bits << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            text += k <= n ? alphabet[(bits >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz_support::asText(data, size));
    const std::optional<std::size_t> announced = decodedBase64Size(text);
    try {
        const std::vector<std::uint8_t> bytes = decodeBase64(text);
        FUZZ_CHECK(announced && *announced == bytes.size());
    } catch (const std::runtime_error&) {
    }

    const std::string encoded = encode(text);
    FUZZ_CHECK(decodedBase64Size(encoded) == text.size());
    const std::vector<std::uint8_t> decoded = decodeBase64(encoded);
    FUZZ_CHECK(std::string(decoded.begin(), decoded.end()) == text);
    return 0;
}
