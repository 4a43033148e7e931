/*
 * Turns the base64 content of a get_mesh_json_file result into the job's byte vector.
 * extractJobResult checks the result, then the file, then the content, decodes into a local vector
 * and converts each octet to std::byte. jobResult is assigned only at the end, so any failure
 * leaves the earlier bytes.
 */
#include "varnel_link_json/jobs/calibration/jobs/get_mesh_json_file/get_mesh_json_filejob.h"

#include "json_common/base64.h"
#include "varnel_link_json/jobs/control/jobresult.h"

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Raises every failure in this file as the JSON library's system_error, with a fixed message.
[[noreturn]] void fail(boost::json::error error, const char* what) {
    throw boost::system::system_error(boost::json::make_error_code(error), what);
}

} // namespace

void GetMeshJsonFileJob::extractJobResult(const boost::json::object& message) {
    const boost::json::object* result = resultObject(message);
    if (result == nullptr)
        return;
    const boost::json::value* file = result->if_contains("file");
    if (file == nullptr || !file->is_object())
        fail(boost::json::error::not_object, "No valid 'file' object found");
    const boost::json::value* content = file->get_object().if_contains("content");
    if (content == nullptr || !content->is_string())
        fail(boost::json::error::not_string, "No valid 'content' field found in file object");
    std::vector<std::uint8_t> decoded;
    try {
        decoded =
            decodeBase64(std::string(content->get_string()), Base64Breaks::Skip, Base64Padding::Optional);
    } catch (const std::runtime_error&) {
        // A decoder runtime_error is rethrown as a syntax error, so it matches the other
        // conversion errors.
        fail(boost::json::error::syntax, "file content is not base64");
    }
    std::vector<std::byte> bytes(decoded.size());
    std::transform(decoded.begin(), decoded.end(), bytes.begin(),
                   [](std::uint8_t b) { return std::byte{b}; });
    jobResult = std::move(bytes);
}
