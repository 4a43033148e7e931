/*
 * Converts the file information block to and from XML and judges its declared format version.
 * Writing puts six text children under one element in a fixed order, and reading takes them back
 * by name. A missing or unreadable version becomes INVALID_FILE_VERSION, so that checkSupported
 * refuses it with a FILE_VERSION_NOT_SUPPORTED error that names the source, the raw version and
 * the MINIMUM_SUPPORTED..CURRENT range.
 */
#include "varnel_link_json/xml/xmlformatversion.h"
#include "varnel_link_json/xml/xmlserializable.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace VXml {

void VarnelFileInfo::acceptSerializer(XmlSerializer& serializer) const {
    tinyxml2::XMLElement* element = serializer.document->NewElement(XML_ELEMENT_NAME);
    appendTextElement(element, "type", type);
    appendTextElement(element, "file-version", unsignedToXmlText(file_version));
    appendTextElement(element, "creation-timestamp", creation_timestamp);
    appendTextElement(element, "generator", generator);
    appendTextElement(element, "generator-version", generator_version);
    appendTextElement(element, "comment", comment);
    // Always sets result and never error, so a caller can insert the element without checking.
    serializer.result = element;
}

VarnelFileInfo VarnelFileInfo::buildFromXmlElement(const tinyxml2::XMLElement* element) {
    VarnelFileInfo info;
    // A null block yields a default-constructed info rather than an error.
    if (element == nullptr)
        return info;
    info.type = childElementText(element, "type");
    const tinyxml2::XMLElement* version = element->FirstChildElement("file-version");
    info.file_version = fileVersionFromText(version != nullptr ? version->GetText() : nullptr);
    info.creation_timestamp = childElementText(element, "creation-timestamp");
    info.generator = childElementText(element, "generator");
    info.generator_version = childElementText(element, "generator-version");
    info.comment = childElementText(element, "comment");
    return info;
}

std::uint64_t VarnelFileInfo::fileVersionFromText(const char* text) {
    if (text == nullptr || *text == '\0')
        return INVALID_FILE_VERSION;
    const std::string_view view(text);
    double value{};
    const auto [ptr, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    // Zero, negative, NaN and unparsable text are all refused, so "abc" and "-1" both give
    // INVALID_FILE_VERSION.
    if (ec != std::errc{} || !(value > 0.0))
        return INVALID_FILE_VERSION;
    // Fractions round to the nearest whole number and halves round away from zero: "2.5" gives 3
    // and "2.4" gives 2.
    const double rounded = std::round(value);
    // Converting a value of 2^64 or more (or infinity) to an integer is undefined: clamp first. Such a
    // version is refused by the version check like any other unsupported one.
    constexpr double limit = 18446744073709551616.0; // 2^64
    if (!(rounded < limit))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

std::string XmlFormatVersion::supportedRange() {
    return fmt::format("{}..{}", MINIMUM_SUPPORTED, CURRENT);
}

std::expected<std::uint64_t, ErrorObject> XmlFormatVersion::checkSupported(std::uint64_t rawVersion,
                                                                           std::string_view sourceName) {
    // On success the raw version is passed through unchanged.
    if (isSupported(rawVersion))
        return rawVersion;
    return std::unexpected(ErrorObject(ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED,
                                       defaultErrorMessage(ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED),
                                       std::string(sourceName), rawVersion, supportedRange()));
}

} // namespace VXml
