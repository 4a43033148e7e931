#pragma once

// Text forms of single values inside XML elements and attributes, and the tolerant readers of them.
//
// Numbers are formatted and parsed with std::to_chars / std::from_chars so that the texts never depend on
// the process's C locale (a host program may set one). Readers never throw and never fail loudly: text
// they do not accept leaves the target unchanged. A number out of range for its target type is not
// accepted (it is never cut down to its low bits).

#include "varnel_link_json/xml/xmlserializable.h"

#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <tinyxml2.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace VXml {

// ---- writing ------------------------------------------------------------------------------------------

// Shortest text that reads back to the same double ("0.1", "100", "1e-05", "-0", "nan", "inf", "-inf").
std::string doubleToXmlText(double value);
// Seventeen significant digits, as printf's "%.17g" in the C locale ("0.10000000000000001").
std::string doubleToXmlText17g(double value);
std::string unsignedToXmlText(std::uint64_t value);
std::string signedToXmlText(std::int64_t value);
inline std::string boolToXmlText(bool value) {
    return value ? "true" : "false";
}

template <class T>
concept XmlDescribedEnum = std::is_enum_v<T> && boost::describe::has_describe_enumerators<T>::value;

template <class T> std::string toXmlText(const T& value);

// Writes the held alternative by the rules of toXmlText, with no type marker.
class VariantSerializer {
public:
    std::string text;
    void operator()(bool v) { text = boolToXmlText(v); }
    void operator()(int v) { text = signedToXmlText(v); }
    void operator()(double v) { text = doubleToXmlText(v); }
    void operator()(const std::string& v) { text = v; }
};

std::string to_string_xml(const std::variant<bool, int, double, std::string>& value);

template <class T> std::string toXmlText(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return boolToXmlText(value);
    else if constexpr (std::is_floating_point_v<T>)
        return doubleToXmlText(static_cast<double>(value));
    else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
        return unsignedToXmlText(value);
    else if constexpr (std::is_integral_v<T>)
        return signedToXmlText(value);
    else if constexpr (std::is_same_v<T, std::string>)
        return value;
    else if constexpr (XmlDescribedEnum<T>)
        return boost::describe::enum_to_string(value, ""); // outside the enumeration: empty text
    else if constexpr (std::is_same_v<T, std::variant<bool, int, double, std::string>>)
        return to_string_xml(value);
    else
        static_assert(sizeof(T) == 0, "no XML text form for this type");
}

// ---- reading ------------------------------------------------------------------------------------------

// Each returns whether the text was accepted; when not, `out` is unchanged.
// double: a number at the start of the text (leading blanks skipped, trailing characters ignored, nan and
// inf accepted, "0x" hexadecimal accepted).
bool parseXmlDouble(std::string_view text, double& out);
// Integers: decimal, or hexadecimal after "0x"/"0X", at the start of the text (leading blanks skipped,
// trailing characters ignored). Unsigned text takes no minus sign.
bool parseXmlUnsigned(std::string_view text, std::uint64_t& out);
bool parseXmlSigned(std::string_view text, std::int64_t& out);
// An integer text (0 false, anything else true) or true/True/TRUE/false/False/FALSE.
bool parseXmlBool(std::string_view text, bool& out);

template <class T> bool parseXmlText(std::string_view text, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        return parseXmlBool(text, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        double d{};
        if (!parseXmlDouble(text, d))
            return false;
        if constexpr (!std::is_same_v<T, double>) {
            if (std::isfinite(d) &&
                (d > std::numeric_limits<T>::max() || d < std::numeric_limits<T>::lowest()))
                return false;
        }
        out = static_cast<T>(d);
        return true;
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        std::uint64_t u{};
        if (!parseXmlUnsigned(text, u) || u > std::numeric_limits<T>::max())
            return false;
        out = static_cast<T>(u);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        std::int64_t i{};
        if (!parseXmlSigned(text, i) || i < std::numeric_limits<T>::min() ||
            i > std::numeric_limits<T>::max())
            return false;
        out = static_cast<T>(i);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.assign(text.data(), text.size());
        return true;
    } else if constexpr (XmlDescribedEnum<T>) {
        bool found = false;
        boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto e) {
            if (!found && text == e.name) {
                out = e.value;
                found = true;
            }
        });
        return found;
    } else {
        static_assert(sizeof(T) == 0, "no XML text reader for this type");
    }
}

// The variant read from a text: true/false words give the bool; a whole decimal integer within 32 bits
// the int; a whole floating-point text the double; anything else the string.
void parseXmlVariant(std::string_view text, std::variant<bool, int, double, std::string>& out);

// Reads the text of the first child element `name` of `parent` into `value`; a missing child, a child
// without text or a text that is not accepted leave `value` unchanged. Returns whether it was read.
template <class T>
bool value_from_xml_element(T& value, const char* name, const tinyxml2::XMLElement* parent) {
    if (parent == nullptr)
        return false;
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    if (child == nullptr)
        return false;
    const char* text = child->GetText();
    if (text == nullptr)
        return false;
    if constexpr (std::is_same_v<T, std::variant<bool, int, double, std::string>>) {
        parseXmlVariant(text, value);
        return true;
    } else {
        return parseXmlText(std::string_view(text), value);
    }
}

// Reads a text attribute by the same rules; a missing attribute leaves `value` unchanged.
template <class T>
bool value_from_xml_attribute(T& value, const char* name, const tinyxml2::XMLElement* element) {
    if (element == nullptr)
        return false;
    const char* text = element->Attribute(name);
    if (text == nullptr)
        return false;
    return parseXmlText(std::string_view(text), value);
}

// The text of the first child element `name`, or "" when there is no such child or it has no text.
std::string childElementText(const tinyxml2::XMLElement* parent, const char* name);
// The attribute's text, or "" when it is absent.
std::string attributeText(const tinyxml2::XMLElement* element, const char* name);

// Appends <name>text</name> to `parent` and returns the new child.
tinyxml2::XMLElement* appendTextElement(tinyxml2::XMLElement* parent, const char* name,
                                        std::string_view text);

// ---- described parameter records -----------------------------------------------------------------------

template <class P>
concept XmlDescribedRecord = std::is_class_v<P> && boost::describe::has_describe_members<P>::value;

// Writes a described record as an unattached "parameters" element, one child per member in declaration
// order, and stores it in serializer.result.
template <XmlDescribedRecord P> void parameter_element_to_xml(const P& record, XmlSerializer& serializer) {
    tinyxml2::XMLElement* parameters = serializer.document->NewElement("parameters");
    using Members = boost::describe::describe_members<P, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>(
        [&](auto member) { appendTextElement(parameters, member.name, toXmlText(record.*member.pointer)); });
    serializer.result = parameters;
}

// Reads a described record from a "parameters" element: starts value-initialised, reads each member from
// the child of its name, ignores unknown children and never fails.
template <XmlDescribedRecord P> P parameter_element_from_xml(const tinyxml2::XMLElement* parameters) {
    P record{};
    using Members = boost::describe::describe_members<P, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>(
        [&](auto member) { value_from_xml_element(record.*member.pointer, member.name, parameters); });
    return record;
}

} // namespace VXml
