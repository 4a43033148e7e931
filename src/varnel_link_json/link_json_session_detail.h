#pragma once
// Small helpers shared by the session's .cpp files only.

#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/measurementjob.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <expected>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace session_detail {

// Time-outs are kept in 64 bits and used in 32: clamp instead of letting a large value wrap negative.
inline std::int32_t clampTimeout(std::int64_t milliseconds) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<std::int32_t>::max()));
}

// Durations handed to a clock: bounded so that adding them to now (in nanoseconds) cannot overflow.
inline std::int64_t clampDuration(std::int64_t milliseconds) {
    constexpr std::int64_t longest = std::int64_t{100} * 365 * 24 * 3600 * 1000;
    return std::clamp<std::int64_t>(milliseconds, 0, longest);
}

inline std::string serialize(const boost::json::object& object) {
    return boost::json::serialize(object);
}

inline std::string lastJobId(const AbstractMeasurementJob& job) {
    return job.getLastJobInfo().job_id;
}

// A job identifier of at most four characters ("" before a start, "void" after a refused one) names no job.
inline bool isUnknownJobId(std::string_view jobId) {
    return jobId.size() <= 4;
}

inline ErrorObject jobIdNotFound(std::string_view what, std::string_view key, std::string_view id) {
    return ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, defaultErrorMessage(ErrorCodeEnum::ID_NOT_FOUND), what,
                       key, id);
}

inline ErrorObject jsonMalformed(std::string_view what) {
    return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, defaultErrorMessage(ErrorCodeEnum::JSON_MALFORMED),
                       what);
}

// Runs one reader of workstation data. What the workstation sends cannot be trusted to convert: a reader
// that throws on it yields the malformed-reply error as a value, so no API that returns errors as values
// lets an exception through for bad data.
template <typename Read>
auto readWorkstationData(Read&& read) -> std::expected<std::invoke_result_t<Read>, ErrorObject> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Read>>) {
            read();
            return {};
        } else {
            return read();
        }
    } catch (const std::bad_alloc&) {
        // Sizes declared by the workstation can ask for more memory than there is.
        return std::unexpected(
            ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY, defaultErrorMessage(ErrorCodeEnum::OUT_OF_MEMORY)));
    } catch (const std::exception& e) {
        return std::unexpected(jsonMalformed(e.what()));
    }
}

// A workstation record converted by its JSON reader.
template <typename T> std::expected<T, ErrorObject> readAs(const boost::json::value& value) {
    return readWorkstationData([&] { return boost::json::value_to<T>(value); });
}

inline std::expected<JobInfo, ErrorObject> readJobInfo(const boost::json::value& value) {
    return readWorkstationData([&] { return jobInfoFromJson(value); });
}

inline ErrorObject contentInvalid(std::string_view what) {
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
                       defaultErrorMessage(ErrorCodeEnum::RESOURCE_CONTENT_INVALID), what);
}

} // namespace session_detail
