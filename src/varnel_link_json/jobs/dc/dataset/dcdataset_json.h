#pragma once
// DC result transport forms. The binary payload (job-result resource, snapshot payload): little-endian
// binary64 values, column after column, nothing else; the columns come separately as a LiveDataHeader.
// The JSON form: an array of three events (LIVE_DATA_HEADER with the header, LIVE_DATA_ROWS whose "data"
// is the payload in base64, LIVE_DATA_FINISHED with the job information).
// Depends on DcDataset, the job-information JSON reader and Boost.JSON.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The payload of a rectangular dataset; RESOURCE_CONTENT_INVALID for a ragged one.
std::expected<std::string, ErrorObject> dcDatasetToBinary(const DcDataset& dataset);

// Lays the payload out into the header's columns. RESOURCE_CONTENT_INVALID when its size is not a whole
// number of rows (8 bytes per column and row); the header and job information are then dropped.
std::expected<DcDataset, ErrorObject> dcDatasetFromBinary(std::string_view payload, LiveDataHeader&& header,
                                                          JobInfo&& jobInfo);

namespace DcData {

// The header of a LIVE_DATA_HEADER event message ("/event/header"); an empty header for anything else.
LiveDataHeader extractHeader(const boost::json::value& event);

} // namespace DcData

// Decoded byte count of standard base64 text; no value when the length is not a multiple of 4.
std::optional<std::size_t> decodedBase64Size(std::string_view text);

// Whether line breaks and blanks may separate base64 characters (text wrapped at 76 characters).
enum class Base64Breaks { Refuse, Skip };

// Whether a text may end without its "=" padding (a last group of two or three characters).
enum class Base64Padding { Required, Optional };

// Strict standard base64 (RFC 4648, "=" padding only at the end). Throws std::runtime_error for a length
// that is not a multiple of 4, a character outside the alphabet or misplaced padding. With
// Base64Breaks::Skip, CR, LF, spaces and tabs are dropped first; any other foreign character still fails.
// With Base64Padding::Optional a text without any "=" may end in a group of two or three characters.
std::vector<std::uint8_t> decodeBase64(const std::string& text, Base64Breaks breaks = Base64Breaks::Refuse,
                                       Base64Padding padding = Base64Padding::Required);

namespace boost::json {

// Malformed forms give an empty dataset (or the header's columns without rows when the array does not
// have exactly three events); only the header and job-information readers may throw.
DcDataset tag_invoke(value_to_tag<DcDataset>, const value& source);

} // namespace boost::json
