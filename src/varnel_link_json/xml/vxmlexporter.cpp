/*
 * Turns an XmlSerializable into XML text or into a file on disk. Each entry point builds a fresh
 * document and asks the object for its element through an XmlSerializer. It then prints the
 * element alone, or first wraps it with a declaration, a root of the same name and a freshly
 * filled information block. Saving writes into an exclusively created temporary file beside the
 * target, copies the old file's owner and permissions onto it, flushes and syncs it, and renames
 * it over the target.
 */
#include "varnel_link_json/xml/vxmlexporter.h"

#include "varnel_link_json/errorguard.h"
#include "varnel_link_json/xml/xmlformatversion.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <random>
#include <system_error>

namespace VXml {

namespace fs = std::filesystem;

namespace {

tinyxml2::XMLDocument makeDocument() {
    // Entity processing is on and whitespace is preserved, the same settings the importer parses
    // with; the document is returned by value through guaranteed copy elision.
    return tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
}

// The object's element in `document`, or why there is none. A serializable without an element would
// otherwise leave nothing to attach.
std::expected<tinyxml2::XMLElement*, ErrorObject> buildElement(const XmlSerializable& serializable,
                                                               tinyxml2::XMLDocument& document) {
    XmlSerializer serializer;
    serializer.document = &document;
    serializable.acceptSerializer(serializer);
    // The serializer's own reason takes precedence over the generic message.
    if (serializer.result == nullptr)
        return std::unexpected(
            serializer.error
                ? std::move(*serializer.error)
                : makeResourceContentError("nothing to serialize: the serializable produced no element"));
    return serializer.result;
}

ErrorObject couldNotOpen(const fs::path& path) {
    return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED,
                       defaultErrorMessage(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED), path.native(),
                       "could not open the file for writing");
}

ErrorObject couldNotWrite(const fs::path& path, std::string_view reason) {
    return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN,
                       defaultErrorMessage(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN), path.native(), reason);
}

// Removes the temporary file unless it was renamed into place.
struct TemporaryFile {
    fs::path path;
    bool renamed = false;
    // It is declared before the FileCloser in writeDocumentInPlace, so it is destroyed after it:
    // the stream is closed before the file is removed.
    ~TemporaryFile() {
        if (!renamed && !path.empty()) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
};

struct FileCloser {
    std::FILE* file = nullptr;
    ~FileCloser() {
        if (file != nullptr)
            std::fclose(file);
    }
};

// Creates a new file next to `target` that no one else has opened.
int createTemporaryFile(const fs::path& target, fs::path& created) {
    std::random_device source;
    std::uniform_int_distribution<std::uint32_t> draw;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = target;
        // Eight hex digits are appended to the full target name, so "data.xml" becomes, say,
        // "data.xml.0a3f91c2.tmp". The file therefore lands in the target's folder, and the later
        // rename stays within one file system.
        candidate += fmt::format(".{:08x}.tmp", draw(source));
        // O_EXCL makes the open fail on any existing name, so the file returned is always newly
        // created; the 0666 mode is reduced by the process umask.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = std::move(candidate);
            return fd;
        }
        // Only a name collision is retried. Any other error ends the search at once, as do 100
        // collisions, and `created` is left untouched.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

ErrorObject writeDocumentInPlace(const tinyxml2::XMLDocument& document, const fs::path& path, bool compact) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // Resolving the link lets the rename replace the file it points to instead of the link
        // itself; if resolving fails, the link path is used as given.
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec)
            target = std::move(resolved);
    }
    const fs::path parent = target.parent_path();
    // An error from exists counts as missing, so creation is tried and its error is the one
    // reported.
    if (!parent.empty() && !fs::exists(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec)
            return couldNotWrite(path, ec.message());
    }
    const fs::file_status existing = fs::status(target, ec);
    if (fs::is_directory(existing))
        return couldNotOpen(path);
    // The rename needs only the folder's permission; a file the caller could not open for writing (another
    // user's, or read-only) is refused as opening it would be. Not truncated, so nothing is lost here;
    // non-blocking, so a FIFO without a reader does not hang the save.
    struct stat owner {};
    if (fs::exists(existing)) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0)
            return couldNotOpen(path);
        // The owner and group are taken from the open descriptor and are used below only for a
        // regular file.
        const bool known = ::fstat(probe, &owner) == 0;
        ::close(probe);
        if (!known)
            return couldNotOpen(path);
    }

    TemporaryFile temporary;
    const int fd = createTemporaryFile(target, temporary.path);
    if (fd < 0)
        return couldNotOpen(path);
    FileCloser closer{::fdopen(fd, "wb")};
    // fdopen did not take the descriptor, so it is closed by hand; the closer holds null and does
    // nothing.
    if (closer.file == nullptr) {
        ::close(fd);
        return couldNotOpen(path);
    }
    // The replacement keeps the owner (where the process may give it away) and the access rights of the
    // file it replaces; the owner first, as a change of owner clears set-id bits.
    if (fs::is_regular_file(existing)) {
        // Failing both, the file belongs to the saver.
        [[maybe_unused]] const bool kept = ::fchown(fd, owner.st_uid, owner.st_gid) == 0 ||
                                           ::fchown(fd, static_cast<uid_t>(-1), owner.st_gid) == 0;
        ::fchmod(fd, static_cast<mode_t>(existing.permissions() & fs::perms::mask));
    }

    {
        tinyxml2::XMLPrinter printer(closer.file, compact);
        document.Print(&printer);
    }
    bool failed = std::ferror(closer.file) != 0;
    // Each call sits left of ||, so every step runs even after an earlier failure and the stream
    // is always closed.
    failed = std::fflush(closer.file) != 0 || failed;
    // fsync pushes the flushed bytes to disk before the rename makes them visible under the target
    // name.
    failed = ::fsync(fd) != 0 || failed;
    failed = std::fclose(closer.file) != 0 || failed;
    // Cleared so the closer does not close the stream a second time.
    closer.file = nullptr;
    if (failed)
        return couldNotWrite(path, "an error occurred while writing the file");
    // rename replaces the target in one step. On failure the temporary file is removed by its
    // guard and the old file is left untouched.
    if (::rename(temporary.path.c_str(), target.c_str()) != 0)
        return couldNotWrite(path, "an error occurred while writing the file");
    temporary.renamed = true;
    return ErrorObject();
}

} // namespace

std::uint64_t VXmlExporter::getFileVersion() {
    return XmlFormatVersion::CURRENT;
}

std::expected<std::string, ErrorObject> VXmlExporter::serialize(const XmlSerializable& serializable) const {
    return guardedResult<std::string>([&]() -> std::expected<std::string, ErrorObject> {
        tinyxml2::XMLDocument document = makeDocument();
        auto element = buildElement(serializable, document);
        if (!element)
            return std::unexpected(std::move(element.error()));
        // Once inserted, the element is owned by the document and is freed with it when the lambda
        // ends.
        document.InsertEndChild(*element);
        return printXmlDocument(document, options.compact_xml);
    });
}

std::expected<std::string, ErrorObject>
VXmlExporter::serialize(const std::shared_ptr<XmlSerializable>& serializable) const {
    // A null pointer is reported as a content error rather than dereferenced.
    if (!serializable)
        return std::unexpected(makeNullSerializableError());
    return serialize(*serializable);
}

std::expected<std::string, ErrorObject>
VXmlExporter::serializeAsFileStandalone(const XmlSerializable& serializable, std::string_view comment) const {
    return guardedResult<std::string>([&]() -> std::expected<std::string, ErrorObject> {
        tinyxml2::XMLDocument document = makeDocument();
        auto element = buildElement(serializable, document);
        if (!element)
            return std::unexpected(std::move(element.error()));
        wrapXmlForStandalone(document, *element, comment);
        return printXmlDocument(document, options.compact_xml);
    });
}

std::expected<std::string, ErrorObject>
VXmlExporter::serializeAsFileStandalone(const std::shared_ptr<XmlSerializable>& serializable,
                                        std::string_view comment) const {
    if (!serializable)
        return std::unexpected(makeNullSerializableError());
    return serializeAsFileStandalone(*serializable, comment);
}

ErrorObject VXmlExporter::saveAsFileStandalone(const XmlSerializable& serializable, const fs::path& path,
                                               std::string_view comment) const {
    return guardedCall<ErrorObject>([&]() -> ErrorObject {
        tinyxml2::XMLDocument document = makeDocument();
        auto element = buildElement(serializable, document);
        if (!element)
            return std::move(element.error());
        wrapXmlForStandalone(document, *element, comment);
        // Errors from writing carry the path as the caller gave it, even when a symbolic link was
        // resolved.
        return writeDocumentInPlace(document, path, options.compact_xml);
    });
}

ErrorObject VXmlExporter::saveAsFileStandalone(const std::shared_ptr<XmlSerializable>& serializable,
                                               const fs::path& path, std::string_view comment) const {
    if (!serializable)
        return makeNullSerializableError();
    return saveAsFileStandalone(*serializable, path, comment);
}

void VXmlExporter::wrapXmlForStandalone(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* payload,
                                        std::string_view comment) const {
    document.InsertFirstChild(
        document.NewDeclaration(R"(xml version="1.0" encoding="utf-8" standalone="yes")"));
    // The root takes the payload's name and the info type repeats it. The importer requires both
    // to match and takes the payload as the root's first child of that name, e.g.
    // <dataset><varnel-fileinfo>…</varnel-fileinfo><dataset>…</dataset></dataset>.
    tinyxml2::XMLElement* root = document.NewElement(payload->Name());
    document.InsertEndChild(root);
    VarnelFileInfo info;
    info.type = payload->Name();
    info.file_version = XmlFormatVersion::CURRENT;
    info.creation_timestamp = getCurrentTimeString();
    info.generator = options.generator;
    info.generator_version = options.generator_version;
    info.comment = std::string(comment);
    XmlSerializer serializer;
    serializer.document = &document;
    info.acceptSerializer(serializer);
    // The information block goes in before the payload, so it is the root's first child.
    root->InsertEndChild(serializer.result);
    root->InsertEndChild(payload);
}

std::string VXmlExporter::getCurrentTimeString() {
    return formatLocalTimestamp(std::chrono::system_clock::now());
}

std::string VXmlExporter::formatLocalTimestamp(std::chrono::system_clock::time_point instant) {
    // floor, unlike a truncating cast, keeps the fraction positive for instants before the epoch,
    // so micros stays within 0..999999.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(instant - seconds).count();
    const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    ::localtime_r(&time, &local);
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // An instant at 14:05:09.25 local time gives micros 250000 and the suffix ".250000"; a whole
    // second gets no suffix.
    if (micros != 0)
        text += fmt::format(".{:06}", micros);
    return text;
}

std::expected<std::string, ErrorObject> printXmlDocument(const tinyxml2::XMLDocument& document,
                                                         bool compact) {
    return guardedResult<std::string>([&]() -> std::expected<std::string, ErrorObject> {
        tinyxml2::XMLPrinter printer(nullptr, compact);
        document.Print(&printer);
        // CStrSize counts the terminating NUL, hence the minus one.
        return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
    });
}

ErrorObject makeNullSerializableError() {
    return makeResourceContentError("nothing to serialize: the serializable is a null pointer");
}

} // namespace VXml
