#include "varnel_link_json/xml/vxmlimporter.h"

#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/xmlformatversion.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

namespace VXml {

namespace fs = std::filesystem;

namespace {

constexpr const char* FILE_INFO = VarnelFileInfo::XML_ELEMENT_NAME;
constexpr std::size_t READ_PIECE = std::size_t{1} << 30;

ErrorObject contentError(std::string_view message) {
    return makeResourceContentError(message);
}

ErrorObject fileError(ErrorCodeEnum code, const fs::path& path) {
    return ErrorObject(code, defaultErrorMessage(code), path.native());
}

ErrorObject fileError(ErrorCodeEnum code, const fs::path& path, std::string_view reason) {
    return ErrorObject(code, defaultErrorMessage(code), path.native(), reason);
}

template <class T> using Result = std::expected<T, ErrorObject>;

// Runs `body`, turning what escapes it into an error value.
template <class T, class Body> Result<T> guarded(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return std::unexpected(
            ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY, defaultErrorMessage(ErrorCodeEnum::OUT_OF_MEMORY)));
    } catch (const std::exception& e) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                                           defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION),
                                           e.what()));
    }
}

tinyxml2::XMLDocument makeDocument() {
    return tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
}

// The root of a document that `parsed` reports on, or why there is none.
Result<tinyxml2::XMLElement*> parsedRoot(tinyxml2::XMLDocument& document, tinyxml2::XMLError parsed) {
    if (parsed != tinyxml2::XML_SUCCESS)
        return std::unexpected(contentError(std::string("malformed XML: ") + document.ErrorStr()));
    tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr)
        return std::unexpected(contentError("document has no root element"));
    return root;
}

// The size of a file that exists and is not empty, or the file error.
Result<std::uintmax_t> nonEmptyFileSize(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return std::unexpected(fileError(ErrorCodeEnum::FILE_NOT_FOUND, path));
    if (size == 0)
        return std::unexpected(fileError(ErrorCodeEnum::FILE_IS_EMPTY, path));
    return size;
}

ErrorObject cannotOpen(const fs::path& path) {
    return fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, path, "could not open the file for reading");
}

// The first `limit` bytes of the file (all of it when shorter), or the file error.
Result<std::string> readLeadingBytes(const fs::path& path, std::uintmax_t limit) {
    const Result<std::uintmax_t> size = nonEmptyFileSize(path);
    if (!size)
        return std::unexpected(size.error());
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open())
        return std::unexpected(cannotOpen(path));
    std::string content;
    content.resize(static_cast<std::size_t>(std::min(*size, limit)));
    std::size_t done = 0;
    while (done < content.size() && stream) {
        const std::size_t piece = std::min(READ_PIECE, content.size() - done);
        stream.read(content.data() + done, static_cast<std::streamsize>(piece));
        done += static_cast<std::size_t>(stream.gcount());
    }
    if (stream.bad() || done != content.size())
        return std::unexpected(fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_READ, path,
                                         "an error occurred while reading the file"));
    return content;
}

// The whole file parsed into `document`, or the file or content error.
Result<tinyxml2::XMLElement*> loadXmlFile(tinyxml2::XMLDocument& document, const fs::path& path) {
    if (const Result<std::uintmax_t> size = nonEmptyFileSize(path); !size)
        return std::unexpected(size.error());
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::unexpected(cannotOpen(path));
    const tinyxml2::XMLError loaded = document.LoadFile(file.get());
    if (loaded == tinyxml2::XML_ERROR_FILE_READ_ERROR)
        return std::unexpected(fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_READ, path,
                                         "an error occurred while reading the file"));
    return parsedRoot(document, loaded);
}

// The reader's object, or the first error it recorded, or a general one when it recorded none.
Result<std::shared_ptr<XmlSerializable>>
readPayload(AbstractXmlDeserializer& reader, tinyxml2::XMLElement* payload, DeserializationContext& context) {
    auto object = reader.buildFromXmlElement(payload, context);
    if (object)
        return object;
    if (context.error)
        return std::unexpected(std::move(*context.error));
    return std::unexpected(contentError(fmt::format("could not deserialize <{}>", payload->Name())));
}

} // namespace

VXmlImporter::VXmlImporter() {
    deserializers.emplace("dataset", std::make_unique<XmlDeserializer<DataSet>>());
    deserializers.emplace(Measurement::XML_ELEMENT_NAME, std::make_unique<XmlDeserializer<Measurement>>());
}

std::expected<tinyxml2::XMLElement*, ErrorObject> parseXmlDocument(tinyxml2::XMLDocument& document,
                                                                   std::string_view text) {
    return parsedRoot(document, document.Parse(text.data(), text.size()));
}

std::expected<VarnelFileInfo, ErrorObject> findFileInfoElement(const tinyxml2::XMLElement* root) {
    const tinyxml2::XMLElement* block = root->FirstChildElement(FILE_INFO);
    if (block == nullptr)
        return std::unexpected(
            contentError(fmt::format("no <{}> element found, not a standalone Varnel XML file", FILE_INFO)));
    return VarnelFileInfo::buildFromXmlElement(block);
}

std::expected<ImportedFile, ErrorObject> VXmlImporter::importFrom(std::string_view content,
                                                                  std::string_view sourceName) const {
    return guarded<ImportedFile>([&]() -> Result<ImportedFile> {
        tinyxml2::XMLDocument document = makeDocument();
        auto root = parseXmlDocument(document, content);
        if (!root)
            return std::unexpected(std::move(root.error()));
        return importParsed(*root, sourceName);
    });
}

std::expected<ImportedFile, ErrorObject> VXmlImporter::importParsed(tinyxml2::XMLElement* root,
                                                                    std::string_view sourceName) const {
    auto info = findFileInfoElement(root);
    if (!info)
        return std::unexpected(std::move(info.error()));
    const std::string_view rootName = root->Name();
    if (rootName != info->type)
        return std::unexpected(contentError(
            fmt::format("root element <{}> does not match the declared type '{}'", rootName, info->type)));
    auto version = XmlFormatVersion::checkSupported(info->file_version, sourceName);
    if (!version)
        return std::unexpected(std::move(version.error()));
    const auto reader = deserializers.find(rootName);
    if (reader == deserializers.end())
        return std::unexpected(ErrorObject(ErrorCodeEnum::TYPE_NAME_UNKNOWN,
                                           defaultErrorMessage(ErrorCodeEnum::TYPE_NAME_UNKNOWN), "xml file",
                                           std::string(rootName)));
    tinyxml2::XMLElement* payload = root->FirstChildElement(root->Name());
    if (payload == nullptr)
        return std::unexpected(
            contentError(fmt::format("no <{}> payload element inside the file", rootName)));
    DeserializationContext context;
    context.file_info = *info;
    context.file_version = *version;
    auto object = readPayload(*reader->second, payload, context);
    if (!object)
        return std::unexpected(std::move(object.error()));
    return ImportedFile{std::move(*object), std::move(*info)};
}

std::expected<ImportedFile, ErrorObject> VXmlImporter::importFromMemory(std::string_view content) const {
    return importFrom(content, "<memory>");
}

std::expected<ImportedFile, ErrorObject> VXmlImporter::importFromFile(const fs::path& path) const {
    return guarded<ImportedFile>([&]() -> Result<ImportedFile> {
        // Read straight into the document's own buffer: a copy of the file beside it would double the
        // memory a large import needs.
        tinyxml2::XMLDocument document = makeDocument();
        auto root = loadXmlFile(document, path);
        if (!root)
            return std::unexpected(std::move(root.error()));
        return importParsed(*root, path.native());
    });
}

std::expected<std::shared_ptr<XmlSerializable>, ErrorObject>
VXmlImporter::deserialize(std::string_view content) const {
    return guarded<std::shared_ptr<XmlSerializable>>([&]() -> Result<std::shared_ptr<XmlSerializable>> {
        tinyxml2::XMLDocument document = makeDocument();
        auto root = parseXmlDocument(document, content);
        if (!root)
            return std::unexpected(std::move(root.error()));
        const std::string_view rootName = (*root)->Name();
        const auto reader = deserializers.find(rootName);
        if (reader == deserializers.end())
            return std::unexpected(ErrorObject(ErrorCodeEnum::TYPE_NAME_UNKNOWN,
                                               defaultErrorMessage(ErrorCodeEnum::TYPE_NAME_UNKNOWN),
                                               "xml element", std::string(rootName)));
        DeserializationContext context;
        return readPayload(*reader->second, *root, context);
    });
}

std::expected<VarnelFileInfo, ErrorObject>
VXmlImporter::readFileInfoFromMemory(std::string_view content) const {
    return guarded<VarnelFileInfo>([&]() -> Result<VarnelFileInfo> {
        tinyxml2::XMLDocument document = makeDocument();
        auto root = parseXmlDocument(document, content);
        if (!root)
            return std::unexpected(std::move(root.error()));
        return findFileInfoElement(*root);
    });
}

std::expected<VarnelFileInfo, ErrorObject> VXmlImporter::readFileInfo(const fs::path& path) const {
    return guarded<VarnelFileInfo>([&]() -> Result<VarnelFileInfo> {
        const auto head = readLeadingBytes(path, FILE_INFO_SEARCH_LIMIT);
        if (!head)
            return std::unexpected(std::move(head.error()));
        const std::string opening = std::string("<") + FILE_INFO;
        const std::string closing = std::string("</") + FILE_INFO + ">";
        const std::size_t begin = head->find(opening);
        const std::size_t end = begin == std::string::npos ? std::string::npos : head->find(closing, begin);
        if (end == std::string::npos)
            return std::unexpected(contentError(
                fmt::format("no <{}> element within the first {} bytes, not a standalone Varnel XML file",
                            FILE_INFO, FILE_INFO_SEARCH_LIMIT)));
        tinyxml2::XMLDocument document = makeDocument();
        auto root =
            parseXmlDocument(document, std::string_view(*head).substr(begin, end + closing.size() - begin));
        if (!root)
            return std::unexpected(std::move(root.error()));
        return VarnelFileInfo::buildFromXmlElement(*root);
    });
}

ErrorObject VXmlImporter::makeTypeMismatchError() {
    return makeResourceContentError("imported object type does not match the requested type");
}

} // namespace VXml
