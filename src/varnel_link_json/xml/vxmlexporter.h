#pragma once

// Writes any XmlSerializable (a measurement, a dataset, a job parameter object) as XML text: the bare
// element, or a standalone file that wraps it with a "varnel-fileinfo" block, as a string or saved to
// disk. Files are always written in XmlFormatVersion::CURRENT. Every failure is returned as a value.
// Holds only its options; one exporter can serve several threads while its options stay unchanged.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <tinyxml2.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace VXml {

struct ExportOptions {
    std::string generator =
        "lib_varnel_link";                 // the producing application, written into the information block
    std::string generator_version = "0.1"; // its version
    bool compact_xml = false;              // true: no indentation and no line breaks
};

class VXmlExporter {
public:
    VXmlExporter() = default;
    explicit VXmlExporter(ExportOptions options) : options(std::move(options)) {}
    VXmlExporter(std::string generator, std::string generatorVersion, bool compactXml = false)
        : options{std::move(generator), std::move(generatorVersion), compactXml} {}

    const ExportOptions& getExportOptions() const { return options; }
    void setExportOptions(ExportOptions value) { options = std::move(value); }
    const std::string& getGenerator() const { return options.generator; }
    void setGenerator(std::string value) { options.generator = std::move(value); }
    const std::string& getGeneratorVersion() const { return options.generator_version; }
    void setGeneratorVersion(std::string value) { options.generator_version = std::move(value); }
    bool getCompactXml() const { return options.compact_xml; }
    void setCompactXml(bool value) { options.compact_xml = value; }
    static std::uint64_t getFileVersion();

    // The bare element, without declaration and information block.
    std::expected<std::string, ErrorObject> serialize(const XmlSerializable& serializable) const;
    std::expected<std::string, ErrorObject>
    serialize(const std::shared_ptr<XmlSerializable>& serializable) const;

    // The complete standalone file text.
    std::expected<std::string, ErrorObject> serializeAsFileStandalone(const XmlSerializable& serializable,
                                                                      std::string_view comment = {}) const;
    std::expected<std::string, ErrorObject>
    serializeAsFileStandalone(const std::shared_ptr<XmlSerializable>& serializable,
                              std::string_view comment = {}) const;

    // Writes the standalone file next to `path` under a temporary name and renames it into place, so a
    // failed save leaves an existing file as it was. Missing parent folders are created. A symbolic link
    // at `path` is followed: its target is replaced. Returns the success value or the error.
    ErrorObject saveAsFileStandalone(const XmlSerializable& serializable, const std::filesystem::path& path,
                                     std::string_view comment = {}) const;
    ErrorObject saveAsFileStandalone(const std::shared_ptr<XmlSerializable>& serializable,
                                     const std::filesystem::path& path, std::string_view comment = {}) const;

    // Adds the declaration and a root named like `payload` holding the information block and `payload`.
    void wrapXmlForStandalone(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* payload,
                              std::string_view comment) const;

    // Local time, ISO 8601 extended, microseconds only when not zero ("2025-03-07T14:05:09.250000").
    static std::string getCurrentTimeString();
    static std::string formatLocalTimestamp(std::chrono::system_clock::time_point instant);

private:
    ExportOptions options;
};

// The whole document as text, compact or indented.
std::expected<std::string, ErrorObject> printXmlDocument(const tinyxml2::XMLDocument& document, bool compact);

ErrorObject makeNullSerializableError();

} // namespace VXml
