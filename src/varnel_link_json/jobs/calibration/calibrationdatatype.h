#pragma once

// The kinds of one item of calibration data and their wire texts, shared by the two calibration-data jobs.

#include <boost/describe/enum.hpp>

#include <cstdint>
#include <string_view>

enum class CalibrationDataTypeEnum : std::int32_t {
    UNDEFINED = 0, // nothing read yet
    FLOAT,
    FLOAT_VECTOR,
    SPECTRA,
    STRING,
};
BOOST_DESCRIBE_ENUM(CalibrationDataTypeEnum, UNDEFINED, FLOAT, FLOAT_VECTOR, SPECTRA, STRING)

namespace CalibrationDataTypeText {
inline constexpr std::string_view FLOAT = "float";
inline constexpr std::string_view FLOAT_VECTOR = "float_vector";
inline constexpr std::string_view SPECTRA = "spectra";
inline constexpr std::string_view STRING = "string";
} // namespace CalibrationDataTypeText
