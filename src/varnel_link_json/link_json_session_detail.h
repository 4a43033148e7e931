#pragma once
// Small helpers shared by the session's .cpp files only.

#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/measurementjob.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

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

// Job information from the workstation: data it cannot be read from is a malformed reply, not the
// caller's mistake, so it is an error value like the other malformed replies.
inline std::expected<JobInfo, ErrorObject> readJobInfo(const boost::json::value& value) {
    try {
        return jobInfoFromJson(value);
    } catch (const std::exception& e) {
        return std::unexpected(jsonMalformed(e.what()));
    }
}

} // namespace session_detail
