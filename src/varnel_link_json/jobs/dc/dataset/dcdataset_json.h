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

namespace boost::json {

// Malformed forms give an empty dataset (or the header's columns without rows when the array does not
// have exactly three events); only the header and job-information readers may throw.
DcDataset tag_invoke(value_to_tag<DcDataset>, const value& source);

} // namespace boost::json
