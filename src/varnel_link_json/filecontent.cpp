/*
 * Reads files for the importers. nonEmptyFileSize first checks that the file has a size and that
 * it is not zero. readFileContent then opens the file in binary mode and fills a buffer, sized in
 * advance, in pieces of at most READ_PIECE bytes. Every failure comes back as an ErrorObject that
 * carries the native text of the path, and open and read errors also carry a fixed reason.
 */
#include "varnel_link_json/filecontent.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Some stream implementations refuse single reads beyond the signed 32-bit range.
constexpr std::size_t READ_PIECE = std::size_t{1} << 30;

ErrorObject fileError(ErrorCodeEnum code, const fs::path& path) {
    return ErrorObject(code, defaultErrorMessage(code), path.native());
}

ErrorObject fileError(ErrorCodeEnum code, const fs::path& path, std::string_view reason) {
    return ErrorObject(code, defaultErrorMessage(code), path.native(), reason);
}

} // namespace

std::expected<std::uintmax_t, ErrorObject> nonEmptyFileSize(const fs::path& path) {
    std::error_code ec;
    // The non-throwing overload: any error, for a missing path or a directory alike, becomes
    // FILE_NOT_FOUND.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return std::unexpected(fileError(ErrorCodeEnum::FILE_NOT_FOUND, path));
    if (size == 0)
        return std::unexpected(fileError(ErrorCodeEnum::FILE_IS_EMPTY, path));
    return size;
}

ErrorObject fileOpenError(const fs::path& path) {
    return fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, path, "could not open the file for reading");
}

ErrorObject fileReadError(const fs::path& path) {
    return fileError(ErrorCodeEnum::FILE_COULD_NOT_BE_READ, path, "an error occurred while reading the file");
}

std::expected<std::string, ErrorObject> readFileContent(const fs::path& path, std::uintmax_t limit) {
    const auto size = nonEmptyFileSize(path);
    if (!size)
        return std::unexpected(size.error());
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open())
        return std::unexpected(fileOpenError(path));
    std::string content;
    // Sized from the earlier size query and capped by the limit: a 10-byte file with limit 4 reads
    // 4 bytes.
    content.resize(static_cast<std::size_t>(std::min(*size, limit)));
    std::size_t done = 0;
    // The loop stops once the buffer is full or the stream fails, for example at end of file.
    while (done < content.size() && stream) {
        const std::size_t piece = std::min(READ_PIECE, content.size() - done);
        stream.read(content.data() + done, static_cast<std::streamsize>(piece));
        done += static_cast<std::size_t>(stream.gcount());
    }
    // A file that shrank between the size query and the read leaves `done` short, and the result
    // is FILE_COULD_NOT_BE_READ.
    if (stream.bad() || done != content.size())
        return std::unexpected(fileReadError(path));
    return content;
}
