#pragma once
// Shared pieces of the fuzz targets: silenced diagnostics, splitting one input into several messages and
// a check that turns a broken property into a crash libFuzzer reports.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/incomingjson.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

// The library prints a line for each unreadable message; at thousands of inputs a second that drowns the
// fuzzer's own output. Sanitizer reports go to stderr's descriptor directly and stay visible.
inline void silenceLibraryDiagnostics() {
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    static NullBuffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input read as the session reads an incoming text; nothing when it is not JSON.
inline std::optional<boost::json::value> parseIncoming(const std::uint8_t* data, std::size_t size) {
    boost::system::error_code ec;
    boost::json::value value = parseIncomingJson(asText(data, size), ec);
    if (ec) {
        return std::nullopt;
    }
    return value;
}

// Frames of one input are separated by NUL bytes, which no JSON text holds unescaped; at most `limit`.
inline std::vector<std::string> splitMessages(std::string_view input, std::size_t limit) {
    std::vector<std::string> messages;
    while (messages.size() < limit) {
        const std::size_t end = input.find('\0');
        messages.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        input.remove_prefix(end + 1);
    }
    return messages;
}

// True when the failure carries one of `codes`, the ones a parser gives for bad input.
inline bool failedWith(const ErrorObject& error, std::initializer_list<ErrorCodeEnum> codes) {
    return std::find(codes.begin(), codes.end(), error.getErrorCodeEnum()) != codes.end();
}

[[noreturn]] inline void propertyBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz property broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzz_support

// A property every input must keep; a broken one aborts, which libFuzzer records as a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::fuzz_support::propertyBroken(#condition, __FILE__, __LINE__);                                  \
        }                                                                                                    \
    } while (false)
