/*
 * Formats single values as locale-independent text with std::to_chars and reads such text back
 * tolerantly with std::from_chars, for XML elements and attributes. The readers share small
 * helpers: leading blanks are skipped, a sign is taken off by hand, and parseMagnitude reads
 * unsigned digits in decimal or after "0x", so the signed and unsigned readers refuse the same
 * overflows. parseXmlBool builds on parseXmlSigned, while parseXmlVariant needs the whole text to
 * match. The tinyxml2 helpers turn absent elements or attributes into empty strings.
 */
#include "varnel_link_json/xml/xmlvalues.h"

#include <array>
#include <cmath>
#include <optional>
#include <system_error>

namespace VXml {

namespace {

// Checks the six characters that isspace accepts in the C locale one by one, so the result never
// depends on the process locale: " \t12" becomes "12".
std::string_view skipLeadingBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    return text.substr(i);
}

bool hasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Magnitude of an integer at the start of `text` (no sign). Out of range is not accepted.
bool parseMagnitude(std::string_view text, std::uint64_t& out) {
    int base = 10;
    if (hasHexPrefix(text)) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t value{};
    // The end pointer is ignored, so "12abc" gives 12 and "0x1F" gives 31. "18446744073709551616"
    // is out of range and refused rather than wrapped. A minus is no digit for an unsigned target,
    // so "-1" is refused.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec == std::errc::result_out_of_range)
        return false;
    if (ec != std::errc{}) {
        if (base == 16) { // "0x" without digits is the number 0 followed by text
            out = 0;
            return true;
        }
        return false;
    }
    out = value;
    return true;
}

// Removes one leading '+' or '-' and says whether it was '-'.
bool takeSign(std::string_view& text) {
    if (text.empty() || (text[0] != '+' && text[0] != '-'))
        return false;
    const bool negative = text[0] == '-';
    text.remove_prefix(1);
    return negative;
}

std::optional<bool> boolWord(std::string_view text) {
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    return std::nullopt;
}

// Thirty-two characters hold any 64-bit integer in decimal (at most twenty digits and a sign), so
// to_chars cannot run out of room.
template <class Integer> std::string integerText(Integer value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string doubleText(double value, std::optional<int> precision) {
    // NaN is written as plain "nan" whatever its sign bit, so a negative NaN never comes out as
    // "-nan".
    if (std::isnan(value))
        return "nan";
    std::array<char, 64> buffer{};
    const auto result = precision ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                                  std::chars_format::general, *precision)
                                  : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

std::string doubleToXmlText(double value) {
    return doubleText(value, std::nullopt);
}

std::string doubleToXmlText17g(double value) {
    return doubleText(value, 17);
}

std::string unsignedToXmlText(std::uint64_t value) {
    return integerText(value);
}

std::string signedToXmlText(std::int64_t value) {
    return integerText(value);
}

std::string to_string_xml(const std::variant<bool, int, double, std::string>& value) {
    VariantSerializer serializer;
    std::visit(serializer, value);
    return std::move(serializer.text);
}

bool parseXmlDouble(std::string_view text, double& out) {
    text = skipLeadingBlanks(text);
    // The sign is taken off by hand because from_chars for double refuses a leading '+'. It is
    // applied afterwards, so "-0x10" reads as -16.
    const bool negative = takeSign(text);
    std::chars_format format = std::chars_format::general;
    const bool hex = hasHexPrefix(text);
    if (hex) {
        // chars_format::hex expects digits without the prefix, so "0x1p4" is read from "1p4" as
        // 16.
        text.remove_prefix(2);
        format = std::chars_format::hex;
    }
    // from_chars would take a second sign; text such as "+-1" or "0x-1" has none of its own.
    const bool secondSign = !text.empty() && (text[0] == '+' || text[0] == '-');
    if (secondSign && !hex)
        return false;
    double value{};
    const auto [ptr, ec] = secondSign
                               ? std::from_chars_result{text.data(), std::errc::invalid_argument}
                               : std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (ec == std::errc::result_out_of_range)
        return false;
    if (ec != std::errc{}) {
        if (!hex)
            return false;
        value = 0.0; // "0x" without hexadecimal digits reads as 0
    }
    out = negative ? -value : value;
    return true;
}

bool parseXmlUnsigned(std::string_view text, std::uint64_t& out) {
    text = skipLeadingBlanks(text);
    // Only '+' is removed here; a minus then fails in parseMagnitude, so "-5" is refused and "+5"
    // gives 5.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    return parseMagnitude(text, out);
}

bool parseXmlSigned(std::string_view text, std::int64_t& out) {
    text = skipLeadingBlanks(text);
    const bool negative = takeSign(text);
    std::uint64_t magnitude{};
    if (!parseMagnitude(text, magnitude))
        return false;
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // One beyond INT64_MAX is allowed only with a minus. "-9223372036854775808" is set to the
        // minimum directly, because negating that magnitude as int64 would not fit.
        if (magnitude > maxPositive + 1)
            return false;
        out = magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > maxPositive)
            return false;
        out = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

bool parseXmlBool(std::string_view text, bool& out) {
    std::int64_t number{};
    // Integer text is tried first, so "2" and "0x1" give true, "0" gives false, and "1abc" gives
    // true. The words must match the whole text without blank skipping, so " true" is refused.
    if (parseXmlSigned(text, number)) {
        out = number != 0;
        return true;
    }
    if (const auto word = boolWord(text)) {
        out = *word;
        return true;
    }
    return false;
}

void parseXmlVariant(std::string_view text, std::variant<bool, int, double, std::string>& out) {
    // Unlike the other readers, each branch here needs the whole text: nothing is skipped and
    // nothing may trail.
    if (const auto word = boolWord(text)) {
        out = *word;
        return;
    }
    {
        std::string_view digits = text;
        const bool plus = !digits.empty() && digits[0] == '+';
        if (plus)
            digits.remove_prefix(1);
        // "+-5" is kept out of the int branch, where from_chars would read the minus after the
        // removed plus. "1.5" stops at the dot there and falls through to the double.
        if (!digits.empty() && !(plus && digits[0] == '-')) {
            int value{};
            const char* last = digits.data() + digits.size();
            const auto [ptr, ec] = std::from_chars(digits.data(), last, value);
            if (ec == std::errc{} && ptr == last) {
                out = value;
                return;
            }
            // A whole integer beyond 32 bits is not cut down; it is read as a double below.
        }
    }
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // An empty text never reaches from_chars and ends as an empty string, as do "abc" and "1.5x".
    if (!text.empty()) {
        double value{};
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc{} && ptr == end) {
            out = value;
            return;
        }
    }
    out = std::string(text);
}

std::string childElementText(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* child = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
    const char* text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

std::string attributeText(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

tinyxml2::XMLElement* appendTextElement(tinyxml2::XMLElement* parent, const char* name,
                                        std::string_view text) {
    tinyxml2::XMLElement* child = parent->GetDocument()->NewElement(name);
    // The view need not end in a null character and SetText takes a C string, so a null-terminated
    // copy is made first.
    const std::string owned(text);
    child->SetText(owned.c_str());
    parent->InsertEndChild(child);
    return child;
}

} // namespace VXml

ErrorObject makeResourceContentError(std::string_view message) {
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}",
                       std::string(message));
}
