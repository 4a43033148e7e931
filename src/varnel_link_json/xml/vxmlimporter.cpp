/*
 * Parses Varnel XML from text or from a file and rebuilds objects through readers keyed by element
 * name. Every path parses into a document made like the exporter's and takes its root through
 * parsedRoot. A standalone file then has its envelope checked in importParsed: the information
 * block, the root name against the declared type, a supported version, a registered reader and the
 * payload child. A bare element goes straight to its reader, and a reader's failure is reported
 * from the DeserializationContext when it recorded one.
 */
#include "varnel_link_json/xml/vxmlimporter.h"

#include "varnel_link_json/errorguard.h"
#include "varnel_link_json/filecontent.h"
#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/xmlformatversion.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>

namespace VXml {

namespace fs = std::filesystem;

namespace {

constexpr const char* FILE_INFO = VarnelFileInfo::XML_ELEMENT_NAME;

ErrorObject contentError(std::string_view message) {
    return makeResourceContentError(message);
}

template <class T> using Result = std::expected<T, ErrorObject>;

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

// The whole file parsed into `document`, or the file or content error.
Result<tinyxml2::XMLElement*> loadXmlFile(tinyxml2::XMLDocument& document, const fs::path& path) {
    // Any error from nonEmptyFileSize is returned before the file is opened.
    if (const Result<std::uintmax_t> size = nonEmptyFileSize(path); !size)
        return std::unexpected(size.error());
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::unexpected(fileOpenError(path));
    const tinyxml2::XMLError loaded = document.LoadFile(file.get());
    // Only a read failure counts as a file error; every other load result, including malformed
    // XML, goes through parsedRoot and becomes a content error.
    if (loaded == tinyxml2::XML_ERROR_FILE_READ_ERROR)
        return std::unexpected(fileReadError(path));
    return parsedRoot(document, loaded);
}

// The reader's object, or the first error it recorded, or a general one when it recorded none.
Result<std::shared_ptr<XmlSerializable>>
readPayload(AbstractXmlDeserializer& reader, tinyxml2::XMLElement* payload, DeserializationContext& context) {
    auto object = reader.buildFromXmlElement(payload, context);
    if (object)
        return object;
    // A recorded error is preferred, since it says more than the generic message that only names
    // the element.
    if (context.error)
        return std::unexpected(std::move(*context.error));
    return std::unexpected(contentError(fmt::format("could not deserialize <{}>", payload->Name())));
}

} // namespace

VXmlImporter::VXmlImporter() {
    // Only these two root names can be imported; any other yields TYPE_NAME_UNKNOWN.
    deserializers.emplace("dataset", std::make_unique<XmlDeserializer<DataSet>>());
    deserializers.emplace(Measurement::XML_ELEMENT_NAME, std::make_unique<XmlDeserializer<Measurement>>());
}

std::expected<tinyxml2::XMLElement*, ErrorObject> parseXmlDocument(tinyxml2::XMLDocument& document,
                                                                   std::string_view text) {
    // Parse is given the length, so `text` need not end in a NUL.
    return parsedRoot(document, document.Parse(text.data(), text.size()));
}

std::expected<VarnelFileInfo, ErrorObject> findFileInfoElement(const tinyxml2::XMLElement* root) {
    // Only direct children are looked at, and only the first one with that name.
    const tinyxml2::XMLElement* block = root->FirstChildElement(FILE_INFO);
    if (block == nullptr)
        return std::unexpected(
            contentError(fmt::format("no <{}> element found, not a standalone Varnel XML file", FILE_INFO)));
    return VarnelFileInfo::buildFromXmlElement(block);
}

std::expected<ImportedFile, ErrorObject> VXmlImporter::importFrom(std::string_view content,
                                                                  std::string_view sourceName) const {
    return guardedResult<ImportedFile>([&]() -> Result<ImportedFile> {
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
    // A root <dataset> whose block declares "varnel-measurement", for example, is refused here,
    // before the version is looked at.
    if (rootName != info->type)
        return std::unexpected(contentError(
            fmt::format("root element <{}> does not match the declared type '{}'", rootName, info->type)));
    // The version is checked before the reader is looked up, so an unsupported file reports its
    // version even when its type is also unknown.
    auto version = XmlFormatVersion::checkSupported(info->file_version, sourceName);
    if (!version)
        return std::unexpected(std::move(version.error()));
    const auto reader = deserializers.find(rootName);
    if (reader == deserializers.end())
        return std::unexpected(ErrorObject(ErrorCodeEnum::TYPE_NAME_UNKNOWN,
                                           defaultErrorMessage(ErrorCodeEnum::TYPE_NAME_UNKNOWN), "xml file",
                                           std::string(rootName)));
    // The payload is the root's first child bearing the root's own name, as wrapXmlForStandalone
    // writes it.
    tinyxml2::XMLElement* payload = root->FirstChildElement(root->Name());
    if (payload == nullptr)
        return std::unexpected(
            contentError(fmt::format("no <{}> payload element inside the file", rootName)));
    DeserializationContext context;
    // Readers receive the information block and the checked version through the context.
    context.file_info = *info;
    context.file_version = *version;
    auto object = readPayload(*reader->second, payload, context);
    if (!object)
        return std::unexpected(std::move(object.error()));
    return ImportedFile{std::move(*object), std::move(*info)};
}

std::expected<ImportedFile, ErrorObject> VXmlImporter::importFromMemory(std::string_view content) const {
    // Memory imports give "<memory>" as their source in a version error.
    return importFrom(content, "<memory>");
}

std::expected<ImportedFile, ErrorObject> VXmlImporter::importFromFile(const fs::path& path) const {
    return guardedResult<ImportedFile>([&]() -> Result<ImportedFile> {
        // Read straight into the document's own buffer: a copy of the file beside it would double the
        // memory a large import needs.
        tinyxml2::XMLDocument document = makeDocument();
        auto root = loadXmlFile(document, path);
        if (!root)
            return std::unexpected(std::move(root.error()));
        // The path names the source in a version error.
        return importParsed(*root, path.native());
    });
}

std::expected<std::shared_ptr<XmlSerializable>, ErrorObject>
VXmlImporter::deserialize(std::string_view content) const {
    return guardedResult<std::shared_ptr<XmlSerializable>>([&]() -> Result<std::shared_ptr<XmlSerializable>> {
        tinyxml2::XMLDocument document = makeDocument();
        auto root = parseXmlDocument(document, content);
        if (!root)
            return std::unexpected(std::move(root.error()));
        // The root itself is the payload, with no information block, no type check and no version
        // check.
        const std::string_view rootName = (*root)->Name();
        const auto reader = deserializers.find(rootName);
        if (reader == deserializers.end())
            return std::unexpected(ErrorObject(ErrorCodeEnum::TYPE_NAME_UNKNOWN,
                                               defaultErrorMessage(ErrorCodeEnum::TYPE_NAME_UNKNOWN),
                                               "xml element", std::string(rootName)));
        // The context is left at its defaults, with no information block set.
        DeserializationContext context;
        return readPayload(*reader->second, *root, context);
    });
}

std::expected<VarnelFileInfo, ErrorObject>
VXmlImporter::readFileInfoFromMemory(std::string_view content) const {
    return guardedResult<VarnelFileInfo>([&]() -> Result<VarnelFileInfo> {
        tinyxml2::XMLDocument document = makeDocument();
        auto root = parseXmlDocument(document, content);
        if (!root)
            return std::unexpected(std::move(root.error()));
        return findFileInfoElement(*root);
    });
}

std::expected<VarnelFileInfo, ErrorObject> VXmlImporter::readFileInfo(const fs::path& path) const {
    return guardedResult<VarnelFileInfo>([&]() -> Result<VarnelFileInfo> {
        // Only the first FILE_INFO_SEARCH_LIMIT bytes are read, so a large file is not loaded just
        // to find its header.
        const auto head = readFileContent(path, FILE_INFO_SEARCH_LIMIT);
        if (!head)
            return std::unexpected(std::move(head.error()));
        const std::string opening = std::string("<") + FILE_INFO;
        const std::string closing = std::string("</") + FILE_INFO + ">";
        const std::size_t begin = head->find(opening);
        // The closing tag is searched for from the opening one onward. A missing opening tag
        // leaves both positions at npos, so one error covers every case, including a block cut off
        // by the limit.
        const std::size_t end = begin == std::string::npos ? std::string::npos : head->find(closing, begin);
        if (end == std::string::npos)
            return std::unexpected(contentError(
                fmt::format("no <{}> element within the first {} bytes, not a standalone Varnel XML file",
                            FILE_INFO, FILE_INFO_SEARCH_LIMIT)));
        tinyxml2::XMLDocument document = makeDocument();
        // Only the block, from its opening '<' through its closing tag, is parsed as a document of
        // its own (say bytes 120..540 of the head), so its root is the block itself.
        auto root =
            parseXmlDocument(document, std::string_view(*head).substr(begin, end + closing.size() - begin));
        if (!root)
            return std::unexpected(std::move(root.error()));
        return VarnelFileInfo::buildFromXmlElement(*root);
    });
}

ErrorObject VXmlImporter::makeTypeMismatchError() {
    // Returned by typed<T> when the dynamic cast to the requested type fails.
    return makeResourceContentError("imported object type does not match the requested type");
}

} // namespace VXml
