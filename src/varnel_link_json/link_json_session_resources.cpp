// Stored files ("resources") of the workstation: create, append in base64 chunks, upload a local file,
// read ranges, download as one binary frame or into a local file, delete, list and refresh.

#include "varnel_link_json/link_json_session.h"

#include "json_common/base64.h"
#include "json_common/resources/resourceinfo_json.h"
#include "varnel_link_json/link_json_session_detail.h"

#include <boost/beast/core/detail/base64.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <system_error>

namespace json = boost::json;
namespace base64 = boost::beast::detail::base64;

namespace {

// Size of each read from the local file. appendToResource splits every block further into chunks
// of at most DATA_CHUNK_SIZE_LIMIT bytes.
constexpr std::size_t UPLOAD_BLOCK_SIZE = 4194304;

// The path is "/", then the type's name (or "UNDEFINED" when the type has none), then the suffix.
// For example, an unnamed type with "/list" gives "/UNDEFINED/list".
json::object resourceRequest(ResourceTypeEnum type, std::string_view suffix) {
    std::string path = "/";
    path += resourceTypeName(type).value_or("UNDEFINED");
    path += suffix;
    json::object request;
    request["do"] = path;
    return request;
}

// Used by every request about an existing resource, which the workstation finds through
// resource_id.
json::object resourceRequest(const Resource& resource, std::string_view suffix) {
    json::object request = resourceRequest(resource.type, suffix);
    request["resource_id"] = resource.resource_id;
    return request;
}

ErrorObject success() {
    return ErrorObject();
}

// The caller passes in the errno it saved, so the message describes the failure that actually
// happened even if later calls change errno.
ErrorObject fileError(ErrorCodeEnum code, const std::filesystem::path& path, int error) {
    return ErrorObject(code, defaultErrorMessage(code), path.string(), std::string(std::strerror(error)));
}

ErrorObject unexpected(std::string_view what) {
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                       defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION), what);
}

// A name beside `target` for the download in progress, so a failure never touches the user's file.
std::filesystem::path temporarySibling(const std::filesystem::path& target) {
    // For example, "data.bin" becomes "data.bin.part-<random number>" in the same directory.
    // Keeping it in the same directory keeps the final rename on one file system.
    std::random_device random;
    std::filesystem::path name = target.filename();
    name += ".part-" + std::to_string(random());
    return target.parent_path() / name;
}

} // namespace

// On any failure, an invalid Resource is returned and the error is stored in *failure when that
// pointer is not null. A reply whose resource has an empty resource_id is refused even when it
// parsed.
Resource LinkJsonSession::createResource(ResourceTypeEnum type, std::string_view name, ErrorObject* failure) {
    const auto fail = [failure](ErrorObject error) {
        if (failure != nullptr) {
            *failure = std::move(error);
        }
        return Resource();
    };
    json::object request = resourceRequest(type, "/create");
    request["name"] = name;
    const json::object reply = sendRequest(request, -1);
    if (!wasSuccessful(reply)) {
        return fail(getError(reply));
    }
    const json::value* member = reply.if_contains("resource");
    if (member == nullptr || !member->is_object()) {
        return fail(session_detail::jsonMalformed("incomplete json object received"));
    }
    auto info = session_detail::readAs<ResourceInfo>(*member);
    if (!info) {
        return fail(std::move(info.error()));
    }
    if (info->resource_id.empty()) {
        return fail(session_detail::jsonMalformed("resource"));
    }
    return Resource(std::move(*info));
}

// Each chunk of at most DATA_CHUNK_SIZE_LIMIT bytes is base64-encoded and sent as its own
// "/append" request. The loop stops at the first failure, and chunks sent before it stay in the
// resource. Empty data sends nothing and succeeds.
ErrorObject LinkJsonSession::appendToResource(const Resource& resource, const std::vector<char>& data) {
    std::string encoded;
    for (std::size_t sent = 0; sent < data.size();) {
        const std::size_t chunk = std::min<std::size_t>(data.size() - sent, Resource::DATA_CHUNK_SIZE_LIMIT);
        // The buffer is sized to the largest possible encoding, then cut to the length encode
        // reports.
        encoded.resize(base64::encoded_size(chunk));
        encoded.resize(base64::encode(encoded.data(), data.data() + sent, chunk));
        json::object request = resourceRequest(resource, "/append");
        request["data"] = encoded;
        const json::object reply = sendRequest(request, -1);
        if (!wasSuccessful(reply)) {
            return getError(reply);
        }
        sent += chunk;
    }
    return success();
}

Resource LinkJsonSession::createResourceFromFile(ResourceTypeEnum type, const std::filesystem::path& path,
                                                 std::string_view name, ErrorObject* failure) {
    const auto fail = [failure](ErrorObject error) {
        if (failure != nullptr) {
            *failure = std::move(error);
        }
        return Resource();
    };
    if (auto refused = refuseOnCallbackThread("createResourceFromFile")) {
        return fail(std::move(*refused));
    }
    std::error_code ignored;
    // A directory is refused first and reported as EISDIR, before the stream gets a chance to open
    // it.
    if (std::filesystem::is_directory(path, ignored)) {
        std::cerr << "Error: Could not open file: " << path.string() << std::endl;
        return fail(fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, path, EISDIR));
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        // errno is saved before writing to std::cerr, because that output may change it.
        const int openError = errno;
        std::cerr << "Error: Could not open file: " << path.string() << std::endl;
        return fail(fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, path, openError));
    }
    // An empty name falls back to the local file's name.
    const std::string resourceName = name.empty() ? path.filename().string() : std::string(name);
    ErrorObject creation;
    Resource created = createResource(type, resourceName, &creation);
    if (!created.isValid()) {
        return fail(std::move(creation));
    }
    // From here every failure deletes what was created: a partial upload must not look like a file.
    const auto abandon = [&](ErrorObject error) {
        deleteResource(created);
        return fail(std::move(error));
    };
    try {
        std::vector<char> block(UPLOAD_BLOCK_SIZE);
        // A short last block sets eof and ends the loop after it has been appended. An empty file
        // breaks out on the first read with count 0 and leaves an empty resource.
        while (file.good()) {
            block.resize(UPLOAD_BLOCK_SIZE);
            file.read(block.data(), static_cast<std::streamsize>(block.size()));
            const std::streamsize count = file.gcount();
            if (file.bad()) {
                // A read error is not the end of the file: the resource would be silently truncated.
                return abandon(fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_READ, path, errno));
            }
            if (count <= 0) {
                break;
            }
            // The block is cut to the bytes actually read, so appendToResource never sends bytes
            // left over from the previous block.
            block.resize(static_cast<std::size_t>(count));
            ErrorObject appended = appendToResource(created, block);
            if (!appended.isNone()) {
                return abandon(std::move(appended));
            }
        }
    } catch (const std::bad_alloc&) {
        // Ending this way through abandon deletes the created resource.
        return abandon(
            ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY, defaultErrorMessage(ErrorCodeEnum::OUT_OF_MEMORY)));
    } catch (const std::exception& e) {
        return abandon(unexpected(e.what()));
    }
    return created;
}

// A limit of 0 means no limit. Bytes are appended to `data`, which is never cleared, starting at
// `offset` in the resource. Each round asks for at most DATA_CHUNK_SIZE_LIMIT bytes.
ErrorObject LinkJsonSession::retrieveResource(const Resource& resource, std::vector<char>& data,
                                              std::uint64_t limit, std::uint64_t offset) {
    if (limit == 0) {
        limit = std::numeric_limits<std::uint64_t>::max();
    }
    std::uint64_t received = 0;
    std::uint64_t chunk = std::min<std::uint64_t>(limit, Resource::DATA_CHUNK_SIZE_LIMIT);
    std::vector<char> decoded;
    while (received < limit) {
        json::object request = resourceRequest(resource, "/get");
        request["offset"] = offset + received;
        request["limit"] = chunk;
        const json::object reply = sendRequest(request, -1);
        if (!wasSuccessful(reply)) {
            return getError(reply);
        }
        const json::value* text = reply.if_contains("data");
        const json::value* total = reply.if_contains("resource_total_size");
        if (text == nullptr || !text->is_string() || total == nullptr || !total->is_number()) {
            return session_detail::jsonMalformed("incomplete json object received");
        }
        // A chunk that is not whole base64 would otherwise decode up to its first foreign character and
        // pass as shorter, wrong content.
        try {
            // decodeBase64 throws on input that is not whole base64, and that is turned into
            // contentInvalid.
            const std::vector<std::uint8_t> bytes = decodeBase64(std::string(text->get_string()));
            decoded.assign(bytes.begin(), bytes.end());
        } catch (const std::bad_alloc&) {
            return ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY,
                               defaultErrorMessage(ErrorCodeEnum::OUT_OF_MEMORY));
        } catch (const std::runtime_error&) {
            return session_detail::contentInvalid("resource chunk is not base64");
        }
        const auto totalSize =
            session_detail::readWorkstationData([total] { return total->to_number<std::uint64_t>(); });
        if (!totalSize) {
            return totalSize.error();
        }
        // An offset beyond the resource is an error. An offset exactly at the end makes limit 0
        // below, and the loop ends with nothing appended.
        if (*totalSize < offset) {
            return unexpected("offset beyond resource size");
        }
        // The limit is cut to what the resource holds after offset. For example, total 10 and
        // offset 4 turn an unlimited request into 6 bytes.
        limit = std::min(limit, *totalSize - offset);
        // More than was asked for, or than the resource holds, is not believed.
        if (decoded.size() > chunk || decoded.size() > limit - std::min(limit, received)) {
            return session_detail::contentInvalid("resource chunk larger than requested");
        }
        if (decoded.empty() && received < limit) {
            // The same request would be answered the same way for ever.
            return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
                               defaultErrorMessage(ErrorCodeEnum::RESOURCE_CONTENT_INVALID),
                               "resource chunk without data");
        }
        // For example, with limit 6 and a first reply of 6 bytes, received becomes 6, the next
        // chunk is 0, and the loop ends.
        received += decoded.size();
        data.insert(data.end(), decoded.begin(), decoded.end());
        // The next request asks for what is still missing, but never more than one chunk.
        chunk = std::min<std::uint64_t>(limit - std::min(limit, received), Resource::DATA_CHUNK_SIZE_LIMIT);
    }
    return success();
}

ErrorObject LinkJsonSession::retrieveFullResource(Resource& resource, std::string& content,
                                                  std::uint64_t limit) {
    if (auto refused = refuseOnCallbackThread("retrieveFullResource")) {
        return std::move(*refused);
    }
    // One slot for the binary frame: a second full download waits instead of taking the first one's frame.
    std::lock_guard serialised(fullDownloadMutex);
    // A size of 0 may only mean the handle was never refreshed, so the workstation is asked before
    // the download is treated as empty.
    if (resource.size == 0) {
        ErrorObject refreshed = getUpdatedResourceInfo(resource);
        if (!refreshed.isNone()) {
            return refreshed;
        }
        if (resource.size == 0) {
            content.clear();
            return success();
        }
    }
    // Refused before any download: the limit must cover the whole resource.
    if (limit != 0 && limit < resource.size) {
        return ErrorObject(ErrorCodeEnum::PARAMETER_VALUE_TOO_HIGH,
                           defaultErrorMessage(ErrorCodeEnum::PARAMETER_VALUE_TOO_HIGH), "limit",
                           static_cast<double>(resource.size), ">", static_cast<double>(limit));
    }
    auto promise = std::make_shared<std::promise<std::optional<ErrorObject>>>();
    std::future<std::optional<ErrorObject>> future = promise->get_future();
    // The handler writes `content` only on success. It fulfils the promise either way, so
    // future.get() below always ends.
    auto download = std::make_shared<DownloadHandler>(
        [&content, promise](std::string&& bytes, std::optional<ErrorObject> error) {
            if (!error) {
                content = std::move(bytes);
            }
            promise->set_value(std::move(error));
        });
    // The request's identifier is known to the download first, so that even a late reply is matched to it.
    const std::string requestId = makeRequestId();
    // Registered with the expected size before awaitReply sends the request, so a frame that
    // arrives early still finds its handler.
    setPendingDownload(download, resource.size, requestId);
    const json::object reply = awaitReply(requestId, resourceRequest(resource, "/download"),
                                          session_detail::clampTimeout(3 * std::int64_t{requestTimeoutMs()}));
    if (!wasSuccessful(reply)) {
        // Given up without an answer, the frame may still come: the session then drops it.
        deletePendingDownload();
        // The frame may have come already; its handler then has run and the promise holds a value.
        return getError(reply);
    }
    // Blocks until the frame's handler has run. This is reached only after a successful reply.
    std::optional<ErrorObject> error = future.get();
    if (error) {
        return std::move(*error);
    }
    if (content.size() != resource.size) {
        // The handle may be older than the resource: only the workstation's current size counts.
        Resource current = resource;
        if (!getUpdatedResourceInfo(current).isNone() || current.size != content.size() ||
            (limit != 0 && limit < current.size)) {
            content.clear();
            return session_detail::contentInvalid("downloaded resource size invalid");
        }
        // The caller's handle takes the workstation's current information, which matches the
        // downloaded size.
        resource = std::move(current);
    }
    return success();
}

ErrorObject LinkJsonSession::downloadResourceToFile(const Resource& resource,
                                                    const std::filesystem::path& path) {
    if (auto refused = refuseOnCallbackThread("downloadResourceToFile")) {
        return std::move(*refused);
    }
    {
        // Checked before anything is asked or downloaded; the final rename could not replace a directory.
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) {
            return fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, path, EISDIR);
        }
    }
    Resource copy = resource;
    getUpdatedResourceInfo(copy);
    if (copy.resource_id.empty()) {
        return session_detail::jobIdNotFound("resource", "resource_id", resource.resource_id);
    }
    std::filesystem::path temporary;
    try {
        // Missing parent directories are created, so a new location can be written.
        if (path.has_parent_path() && !std::filesystem::exists(path.parent_path())) {
            std::filesystem::create_directories(path.parent_path());
        }
        // Written beside the target and renamed at the end: a failed download leaves the user's file alone.
        // Opened before the download, so a place that cannot be written costs no download.
        temporary = temporarySibling(path);
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            const int openError = errno;
            // Cleared because no file was created, so the catch handler has nothing to remove.
            temporary.clear();
            return fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, path, openError);
        }
        std::vector<char> data;
        // The whole resource is read into memory through retrieveResource, with no limit and no
        // offset, before anything is written.
        ErrorObject retrieved = retrieveResource(copy, data, 0, 0);
        if (!retrieved.isNone()) {
            file.close();
            std::filesystem::remove(temporary);
            return retrieved;
        }
        file.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!file) {
            const int writeError = errno;
            file.close();
            std::filesystem::remove(temporary);
            return fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN, path, writeError);
        }
        file.close();
        // Closing can fail when buffered data is flushed, so a successful write is not enough.
        if (!file) {
            const int closeError = errno;
            std::filesystem::remove(temporary);
            return fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_CLOSED, path, closeError);
        }
        // Done only after a complete write and close. std::filesystem::rename replaces an existing
        // file at path.
        std::filesystem::rename(temporary, path);
    } catch (const std::exception& e) {
        // Removes the partial file on any exception. The error_code overload is used so the
        // cleanup itself cannot throw.
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        return unexpected(e.what());
    }
    return success();
}

ErrorObject LinkJsonSession::deleteResource(const Resource& resource) {
    // A failed delete returns the workstation's error. createResourceFromFile ignores it when it
    // is abandoning an upload.
    const json::object reply = sendRequest(resourceRequest(resource, "/delete"), -1);
    return wasSuccessful(reply) ? success() : getError(reply);
}

std::expected<std::vector<Resource>, ErrorObject> LinkJsonSession::getResourceList(ResourceTypeEnum type) {
    const json::object reply = sendRequest(resourceRequest(type, "/list"), -1);
    if (!wasSuccessful(reply)) {
        return std::unexpected(getError(reply));
    }
    std::vector<Resource> list;
    const json::value* resources = reply.if_contains("resources");
    // A successful reply without a "resources" array gives an empty list, not an error.
    if (resources == nullptr || !resources->is_array()) {
        return list;
    }
    auto read = session_detail::readAs<std::vector<ResourceInfo>>(*resources);
    if (!read) {
        return std::unexpected(read.error());
    }
    std::vector<ResourceInfo>& infos = *read;
    list.reserve(infos.size());
    for (ResourceInfo& info : infos) {
        list.emplace_back(std::move(info));
    }
    return list;
}

// The handle's information is replaced only after the reply is read and its resource_id matches.
// On any failure the handle is left as it was.
ErrorObject LinkJsonSession::getUpdatedResourceInfo(Resource& resource) {
    const json::object reply = sendRequest(resourceRequest(resource, "/info"), -1);
    if (!wasSuccessful(reply)) {
        return getError(reply);
    }
    const json::value* member = reply.if_contains("resource");
    if (member == nullptr || !member->is_object()) {
        return ErrorObject(ErrorCodeEnum::PROPERTY_OBJECT_MISSING,
                           defaultErrorMessage(ErrorCodeEnum::PROPERTY_OBJECT_MISSING), "resource");
    }
    auto read = session_detail::readAs<ResourceInfo>(*member);
    if (!read) {
        return read.error();
    }
    ResourceInfo& info = *read;
    if (info.resource_id != resource.resource_id) {
        return session_detail::jsonMalformed("resource");
    }
    // Assigns only the ResourceInfo part of the handle. Anything Resource adds beyond it keeps its
    // value.
    static_cast<ResourceInfo&>(resource) = std::move(info);
    return success();
}
