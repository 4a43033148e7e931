#pragma once
// Reading a file's bytes for the file importers, with the library's file errors: FILE_NOT_FOUND when its
// size cannot be determined (a directory included), FILE_IS_EMPTY, FILE_COULD_NOT_BE_OPENED and
// FILE_COULD_NOT_BE_READ for a read error or a short read.

#include "json_common/logging/errorobject.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>

// The size of a file that exists and is not empty, or FILE_NOT_FOUND / FILE_IS_EMPTY.
std::expected<std::uintmax_t, ErrorObject> nonEmptyFileSize(const std::filesystem::path& path);
// FILE_COULD_NOT_BE_OPENED and FILE_COULD_NOT_BE_READ for `path`, for readers that open files themselves.
ErrorObject fileOpenError(const std::filesystem::path& path);
ErrorObject fileReadError(const std::filesystem::path& path);

// The first `limit` bytes of the file (all of it when shorter), read into one buffer of that size.
std::expected<std::string, ErrorObject>
readFileContent(const std::filesystem::path& path,
                std::uintmax_t limit = std::numeric_limits<std::uintmax_t>::max());
