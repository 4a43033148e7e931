#pragma once

// Reads what VXmlExporter writes: standalone files (from memory or from disk) and bare elements. Checks
// the envelope (well-formed XML, the information block, root name equal to the declared type, a supported
// format version), hands the payload element to the reader registered for its name and returns the
// object with the file's information block. Every failure is a value; nothing throws for bad content,
// and running out of memory is reported as OUT_OF_MEMORY. The registry is fixed at construction, so one
// importer can serve several threads.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <tinyxml2.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace VXml {

struct ImportedFile {
    std::shared_ptr<XmlSerializable> object; // Measurement, DcDataset or EisDataset
    VarnelFileInfo file_info;
};

class VXmlImporter {
public:
    // readFileInfo looks for the information block within this many leading bytes.
    static constexpr std::size_t FILE_INFO_SEARCH_LIMIT = 65536;

    VXmlImporter();

    // `sourceName` only appears in the version error.
    std::expected<ImportedFile, ErrorObject> importFrom(std::string_view content,
                                                        std::string_view sourceName) const;
    std::expected<ImportedFile, ErrorObject> importFromMemory(std::string_view content) const;
    std::expected<ImportedFile, ErrorObject> importFromFile(const std::filesystem::path& path) const;
    // A bare element as VXmlExporter::serialize writes it, read as the current format version.
    std::expected<std::shared_ptr<XmlSerializable>, ErrorObject> deserialize(std::string_view content) const;

    // The information block alone, whatever version it declares (judge it with
    // XmlFormatVersion::isSupported). readFileInfo reads at most FILE_INFO_SEARCH_LIMIT bytes.
    std::expected<VarnelFileInfo, ErrorObject> readFileInfoFromMemory(std::string_view content) const;
    std::expected<VarnelFileInfo, ErrorObject> readFileInfo(const std::filesystem::path& path) const;

    // Typed imports: the import's own error, or this one when the file holds another kind of object.
    static ErrorObject makeTypeMismatchError();
    template <class T>
    std::expected<std::shared_ptr<T>, ErrorObject> importObjectFromMemory(std::string_view content) const {
        return typed<T>(importFromMemory(content));
    }
    template <class T>
    std::expected<std::shared_ptr<T>, ErrorObject>
    importObjectFromFile(const std::filesystem::path& path) const {
        return typed<T>(importFromFile(path));
    }

private:
    // Everything after parsing: the information block, its checks and the payload.
    std::expected<ImportedFile, ErrorObject> importParsed(tinyxml2::XMLElement* root,
                                                          std::string_view sourceName) const;

    template <class T>
    static std::expected<std::shared_ptr<T>, ErrorObject>
    typed(std::expected<ImportedFile, ErrorObject>&& imported) {
        if (!imported)
            return std::unexpected(std::move(imported.error()));
        auto object = std::dynamic_pointer_cast<T>(imported->object);
        if (!object)
            return std::unexpected(makeTypeMismatchError());
        return object;
    }

    std::map<std::string, std::unique_ptr<AbstractXmlDeserializer>, std::less<>> deserializers;
};

// Parses exactly `text` into `document` (which must be made with entity processing on and whitespace
// preserved) and returns its root element.
std::expected<tinyxml2::XMLElement*, ErrorObject> parseXmlDocument(tinyxml2::XMLDocument& document,
                                                                   std::string_view text);
// The information block: the first "varnel-fileinfo" child of `root`.
std::expected<VarnelFileInfo, ErrorObject> findFileInfoElement(const tinyxml2::XMLElement* root);

} // namespace VXml
