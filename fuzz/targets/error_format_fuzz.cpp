// Error texts and parameters as the workstation supplies them, formatted as the user reads them. The
// input is split into a code, up to eight parameters of any kind and the message text. Formatting never
// throws and stays within the library's size bound; the JSON form carries the error through unchanged.
#include "fuzzsupport.h"

#include "json_common/logging/errorobject.h"
#include "json_common/logging/errorobject_json.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <boost/json/serialize.hpp>

#include <cmath>
#include <cstdio>

namespace {

// The fallback text is the message with every parameter appended; above it, formatting is capped.
constexpr std::size_t formatted_limit = std::size_t{1} << 22;

ErrorParameter consumeParameter(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        return ErrorParameter(std::in_place_index<0>, input.ConsumeBool());
    case 1:
        return ErrorParameter(std::in_place_index<1>, input.ConsumeFloatingPoint<double>());
    case 2:
        return ErrorParameter(std::in_place_index<2>, input.ConsumeIntegral<std::int64_t>());
    case 3:
        return ErrorParameter(std::in_place_index<3>, input.ConsumeIntegral<std::uint64_t>());
    default:
        return ErrorParameter(std::in_place_index<4>, input.ConsumeRandomLengthString(64));
    }
}

// The JSON form writes a non-finite number as its text and reads a text up to its first NUL.
bool carriedThrough(const ErrorParameter& sent, const ErrorParameter& read) {
    if (const auto* number = std::get_if<double>(&sent); number != nullptr && !std::isfinite(*number)) {
        const auto* text = std::get_if<std::string>(&read);
        return text != nullptr && *text == formatErrorParameter(sent);
    }
    if (const auto* text = std::get_if<std::string>(&sent)) {
        const auto* back = std::get_if<std::string>(&read);
        return back != nullptr && *back == text->substr(0, text->find('\0'));
    }
    return sent == read;
}

bool sameParameters(const std::vector<ErrorParameter>& sent, const std::vector<ErrorParameter>& read) {
    if (sent.size() != read.size()) {
        return false;
    }
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (!carriedThrough(sent[i], read[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto code = static_cast<ErrorCodeEnum>(input.ConsumeIntegral<std::uint32_t>());
    std::vector<ErrorParameter> parameters(input.ConsumeIntegralInRange<std::size_t>(0, 8));
    std::size_t appended = 0;
    for (ErrorParameter& parameter : parameters) {
        parameter = consumeParameter(input);
        appended += formatErrorParameter(parameter).size() + 2;
    }
    const std::string message = input.ConsumeRemainingBytesAsString();
    const ErrorObject error(code, message, parameters);

    const std::string formatted = error.getMessageFormatted();
    FUZZ_CHECK(formatted.size() <= std::max(formatted_limit, message.size() + appended + 256));

    // The workstation sends errors in their JSON form; a code it names reads back as sent.
    if (errorCodeName(code)) {
        const ErrorObject reread = errorObjectFromJson(boost::json::value(errorObjectToJson(error)));
        FUZZ_CHECK(reread.getErrorCodeEnum() == code);
        FUZZ_CHECK(reread.getMessageFormatString() == message);
        if (!sameParameters(parameters, reread.getMessageParameters())) {
            std::fprintf(stderr, "sent %s\nread %s\n",
                         boost::json::serialize(errorObjectToJson(error)).c_str(),
                         boost::json::serialize(errorObjectToJson(reread)).c_str());
            FUZZ_CHECK(!"parameters carried through the JSON form");
        }
    }
    return 0;
}
