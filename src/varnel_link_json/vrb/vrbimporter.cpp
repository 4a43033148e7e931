/*
 * Parses `.vrb` containers. splitContainer cuts the data at the first zero byte and parses the
 * part before it as a JSON object. The info readers then take loose summary fields, while the
 * importers check size, protocol version, header, job_info and sub_type before handing the payload
 * to the DC or EIS binary readers. Each public method runs its body through guardedResult, and
 * readContent turns exceptions from the shared JSON readers into content errors. The file variants
 * read the bytes with readFileContent and delegate to the memory variants.
 */
#include "varnel_link_json/vrb/vrbimporter.h"

#include "json_common/json_util.h"
#include "json_common/protocol/livedataheader_json.h"
#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/errorguard.h"
#include "varnel_link_json/filecontent.h"
#include "varnel_link_json/jobs/ac/dataset/eisdataset_json.h"
#include "varnel_link_json/jobs/common/binaryvalues.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"
#include "varnel_link_json/libraryversion.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace json = boost::json;

namespace {

template <class T> using Result = std::expected<T, ErrorObject>;

using BinaryValues::VALUE_SIZE;

ErrorObject contentError(std::string_view message) {
    return makeResourceContentError(message);
}

ErrorObject jsonMalformed(std::string_view message) {
    return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, defaultErrorMessage(ErrorCodeEnum::JSON_MALFORMED),
                       message);
}

struct Container {
    json::object metadata;
    // Because payload is a view, a Container must not outlive the buffer passed to splitContainer.
    std::string_view payload; // a view of the caller's data
};

// Metadata up to the first 0x00, parsed as standard JSON (depth at most 32), and the payload after it.
Result<Container> splitContainer(std::string_view data) {
    // Standard JSON cannot hold a raw 0x00, since control characters must be escaped inside
    // strings, so the first zero byte is the earliest place the metadata can end.
    const std::size_t separator = data.find('\0');
    if (separator == std::string_view::npos)
        return std::unexpected(
            contentError("missing metadata/payload separator (0x00): not a valid 'With Header' (.vrb) file"));
    boost::system::error_code ec;
    json::value metadata = json::parse(data.substr(0, separator), ec);
    // Any parse failure, including too deep nesting, is reported as JSON_MALFORMED carrying the
    // parser's message.
    if (ec)
        return std::unexpected(jsonMalformed(ec.message()));
    if (!metadata.is_object())
        return std::unexpected(ErrorObject(ErrorCodeEnum::JSON_OBJECT_EXPECTED,
                                           defaultErrorMessage(ErrorCodeEnum::JSON_OBJECT_EXPECTED)));
    // The payload starts one byte past the separator. For the data "{}" followed by 0x00, it is
    // empty.
    return Container{std::move(metadata.get_object()), data.substr(separator + 1)};
}

// Returns null both for a missing key and for a value that is not an object, so callers treat the
// two alike.
const json::object* objectMember(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    return value != nullptr && value->is_object() ? &value->get_object() : nullptr;
}

// A count or size: absent (missing or not a number) gives nothing; a number that is not a whole number
// from 0 to 2^64-1 cannot describe the file and is refused rather than rounded or wrapped.
Result<std::optional<std::uint64_t>> countMember(const json::object* object, std::string_view key,
                                                 std::string_view shownAs) {
    const json::value* value = object != nullptr ? object->if_contains(key) : nullptr;
    if (value == nullptr || !isJsonNumber(*value))
        return std::nullopt;
    const std::optional<std::uint64_t> count = exactUnsigned(*value);
    // shownAs only labels the message, for example 'workstation_info.protocol_version'.
    if (!count)
        return std::unexpected(
            contentError(fmt::format("'{}' is not a whole number from 0 to 2^64-1", shownAs)));
    return count;
}

// Lenient variant: missing, non-number and unrepresentable values all read as 0, so a summary
// cannot tell a missing count from 0.
std::uint64_t countOrZero(const json::object* object, std::string_view key) {
    const json::value* value = object != nullptr ? object->if_contains(key) : nullptr;
    return value != nullptr ? exactUnsigned(*value).value_or(0) : 0;
}

// A missing key or a value of another kind reads as an empty string.
std::string textMember(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

// The shared readers throw for content of the wrong shape; in a file that is the file's fault.
template <class Read> auto readContent(std::string_view what, Read&& read) -> Result<decltype(read())> {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        // Running out of memory is rethrown rather than reported as bad file content.
        throw;
    } catch (const std::exception& e) {
        return std::unexpected(contentError(fmt::format("{} cannot be read: {}", what, e.what())));
    }
}

// Converts a concrete dataset result into the shared DataSet pointer that the importers return,
// moving the error through when there is one.
template <class Dataset> Result<std::shared_ptr<DataSet>> shared(Result<Dataset>&& dataset) {
    if (!dataset)
        return std::unexpected(std::move(dataset.error()));
    return std::make_shared<Dataset>(std::move(*dataset));
}

} // namespace

std::expected<VrbFileInfo, ErrorObject> VrbImporter::readFileInfoFromMemory(std::string_view data) const {
    return guardedResult<VrbFileInfo>([&]() -> Result<VrbFileInfo> {
        // This is the only check that can fail; every field below falls back to its default.
        auto container = splitContainer(data);
        if (!container)
            return std::unexpected(std::move(container.error()));
        const json::object& metadata = container->metadata;
        const json::object* header = objectMember(metadata, "header");
        VrbFileInfo info;
        info.sub_type = textMember(metadata, "sub_type");
        info.name = textMember(metadata, "name");
        // A summary: a number that cannot be a count reads as absent, as a value of another kind does.
        info.protocol_version = countOrZero(objectMember(metadata, "workstation_info"), "protocol_version");
        info.number_of_rows = countOrZero(header, "number_of_rows");
        info.size = countOrZero(&metadata, "size");
        return info;
    });
}

std::expected<VrbFileInfo, ErrorObject> VrbImporter::readFileInfo(const std::filesystem::path& path) const {
    return guardedResult<VrbFileInfo>([&]() -> Result<VrbFileInfo> {
        // At most FILE_INFO_SEARCH_LIMIT bytes are read, so the payload is usually cut off, which
        // is fine because the info reader ignores it. The separator is checked here so that the
        // error names the limit instead of giving splitContainer's general message.
        const auto head = readFileContent(path, FILE_INFO_SEARCH_LIMIT);
        if (!head)
            return std::unexpected(head.error());
        if (head->find('\0') == std::string::npos)
            return std::unexpected(contentError(fmt::format(
                "no metadata/payload separator (0x00) within the first {} bytes: not a valid 'With "
                "Header' (.vrb) file",
                FILE_INFO_SEARCH_LIMIT)));
        return readFileInfoFromMemory(*head);
    });
}

std::expected<std::shared_ptr<DataSet>, ErrorObject>
VrbImporter::importFromMemory(std::string_view data) const {
    return guardedResult<std::shared_ptr<DataSet>>([&]() -> Result<std::shared_ptr<DataSet>> {
        auto container = splitContainer(data);
        if (!container)
            return std::unexpected(std::move(container.error()));
        const json::object& metadata = container->metadata;
        const std::string_view payload = container->payload;

        // The declared size is optional. When it is present, it must equal the bytes after the
        // separator exactly: a size of 100 with 98 bytes present fails.
        auto declaredSize = countMember(&metadata, "size", "size");
        if (!declaredSize)
            return std::unexpected(std::move(declaredSize.error()));
        if (*declaredSize && **declaredSize != payload.size())
            return std::unexpected(contentError(fmt::format(
                "payload size {} does not match the declared size {}", payload.size(), **declaredSize)));

        const json::object* workstation = objectMember(metadata, "workstation_info");
        // The version is parsed even when the check is off, so an unrepresentable number fails in
        // both modes.
        auto version = countMember(workstation, "protocol_version", "workstation_info.protocol_version");
        if (!version)
            return std::unexpected(std::move(version.error()));
        const auto library = static_cast<std::uint64_t>(ProtocolVersion::library());
        if (!ignoreProtocolVersionMismatch) {
            if (workstation == nullptr)
                return std::unexpected(
                    contentError("missing workstation_info: cannot verify the protocol version"));
            if (!*version)
                return std::unexpected(contentError(
                    "missing workstation_info.protocol_version: cannot verify the protocol version"));
            // Only a newer version is refused. Equal or older versions pass and select their own
            // layout.
            if (**version > library)
                return std::unexpected(
                    ErrorObject(ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH,
                                defaultErrorMessage(ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH)));
        }
        // With the check off and no version given, the library's own version selects the layout.
        const std::uint64_t protocolVersion = version->value_or(library);

        const json::object* header = objectMember(metadata, "header");
        // The header and job_data_header are required before sub_type is looked at, so their
        // errors come first.
        if (header == nullptr)
            return std::unexpected(jsonMalformed("resource metadata 'header' is missing or not an object"));
        const json::value* dataHeader = header->if_contains("job_data_header");
        if (dataHeader == nullptr || !dataHeader->is_object())
            return std::unexpected(jsonMalformed("'job_data_header' is missing or not an object"));

        // job_info is optional: a missing or non-object value gives a default JobInfo, while one
        // of the wrong shape inside is a content error.
        auto jobInfo = readContent("'job_info'", [&] {
            const json::object* source = objectMember(*header, "job_info");
            return source != nullptr ? jobInfoFromJson(*source) : JobInfo();
        });
        if (!jobInfo)
            return std::unexpected(std::move(jobInfo.error()));

        const json::value* subType = metadata.if_contains("sub_type");
        if (subType == nullptr || !subType->is_string())
            return std::unexpected(contentError("'sub_type' is missing or not a string"));
        const std::string_view kind = subType->get_string();
        if (kind == "DATASET_DC") {
            // How the payload length matches the columns is left to dcDatasetFromBinary.
            auto columns =
                readContent("'job_data_header'", [&] { return json::value_to<LiveDataHeader>(*dataHeader); });
            if (!columns)
                return std::unexpected(std::move(columns.error()));
            return shared(dcDatasetFromBinary(payload, std::move(*columns), std::move(*jobInfo)));
        }
        if (kind == "DATASET_AC") {
            auto rows = countMember(header, "number_of_rows", "header.number_of_rows");
            if (!rows)
                return std::unexpected(std::move(rows.error()));
            // Every row holds at least one value; a larger count must not size the columns.
            if (rows->value_or(0) > payload.size() / VALUE_SIZE)
                return std::unexpected(contentError(fmt::format(
                    "number_of_rows {} exceeds what a payload of {} bytes holds", **rows, payload.size())));
            auto columns = readContent("'job_data_header'",
                                       [&] { return json::value_to<LiveDataHeaderEis>(*dataHeader); });
            if (!columns)
                return std::unexpected(std::move(columns.error()));
            // The row count was bounded by the payload size above, so the cast to size_t cannot
            // truncate it.
            return shared(eisDatasetFromBinary(
                payload, std::move(*columns), static_cast<std::size_t>(rows->value_or(0)),
                std::move(*jobInfo), static_cast<std::size_t>(protocolVersion)));
        }
        // Any other sub_type, including a differently cased spelling, is refused.
        return std::unexpected(contentError(fmt::format("unsupported dataset sub_type '{}'", kind)));
    });
}

std::expected<std::shared_ptr<DataSet>, ErrorObject>
VrbImporter::importFromFile(const std::filesystem::path& path) const {
    return guardedResult<std::shared_ptr<DataSet>>([&]() -> Result<std::shared_ptr<DataSet>> {
        // The whole file is read into one string. It stays alive for the importFromMemory call,
        // whose payload view points into it.
        auto content = readFileContent(path);
        if (!content)
            return std::unexpected(std::move(content.error()));
        return importFromMemory(*content);
    });
}

// The typed imports use this when the dynamic cast of a successful import fails.
ErrorObject VrbImporter::makeTypeMismatchError() {
    return contentError("imported dataset type does not match the requested type");
}
