#pragma once
// Impedance result transport forms.
// Binary payload (job-result resource, snapshot payload): little-endian binary64 values, column after
// column (meta, impedances, sync paths, async paths, potentiostats, as the LiveDataHeaderEis sent beside it
// orders them), each `rows` long, then the sync paths' waves. Protocol versions 0 and 10 on keep a table of
// distinct waves addressed by the "wave_id" and "wave_size" meta columns; versions 1 to 9 one wave per
// row, all of one length.
// JSON form: an array of live-data events (LIVE_DATA_HEADER_EIS, LIVE_DATA_ROW_EIS..., LIVE_DATA_FINISHED)
// with plain number arrays, waves sent once per wave id.
// Depends on EisDataset, the live-data readers, the job-information JSON reader and Boost.JSON.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"

#include <boost/json/array.hpp>
#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A dataset as a payload, with the header and row count a reader needs beside it.
struct EisBinaryPayload {
    std::string payload;
    LiveDataHeaderEis
        header; // the dataset's, with "wave_id"/"wave_size" appended where the writer added them
    std::uint64_t rowCount = 0;
};

// RESOURCE_CONTENT_INVALID when a meta or group column is not rowCount long, or the waves do not fit the
// wave columns.
std::expected<EisBinaryPayload, ErrorObject> eisDatasetToBinary(const EisDataset& dataset);

// RESOURCE_CONTENT_INVALID, before anything is allocated from the payload's numbers, when the payload does
// not hold exactly what header, row count, protocol version and wave columns require, or when a wave id or
// size is not a finite number (sizes also not negative). A row count of 0 is derived from the payload
// only when its layout cannot hold waves.
std::expected<EisDataset, ErrorObject> eisDatasetFromBinary(std::string_view bytes,
                                                            LiveDataHeaderEis&& header, std::size_t rows,
                                                            JobInfo&& jobInfo, std::size_t protocolVersion);

// Reads the LIVE_DATA_ROW_EIS events of `events` (every other element is skipped) into a dataset shaped
// by `header`. A row whose blocks do not fit the header is dropped whole, with "SIZE MISMATCH" on
// standard output.
EisDataset eisDatasetFromJsonArray(const boost::json::array& events, LiveDataHeaderEis&& header,
                                   JobInfo&& jobInfo);

namespace EisData {

// The header of a LIVE_DATA_HEADER_EIS event message ("/event/header"); an empty header for anything else.
LiveDataHeaderEis extractHeader(const boost::json::value& event);

// values[i] appended to columns[i]; nothing but "SIZE MISMATCH" when the counts differ.
void appendArray(std::vector<std::vector<double>>& columns, const std::vector<double>& values);
void appendArrayOfArrays(std::vector<std::vector<std::vector<double>>>& groups,
                         const std::vector<std::vector<double>>& rowGroups);
// The row's dense wave id, recording its waves (one per wave list) on the first row of a declared id
// that carries samples; -1 for a row without a wave or with an id that is not a finite number.
long dedupWaves(std::vector<std::vector<std::vector<double>>>& pathWaves,
                const std::vector<std::vector<double>>& rowWaves, long waveIdIndex,
                const std::vector<double>& rowMeta, std::map<long, long>& waveIds);
// The row's meta values with the "wave_id" value replaced by the dense id.
void appendMetaWithWaveId(std::vector<std::vector<double>>& metaColumns, const std::vector<double>& rowMeta,
                          long waveIdIndex, long waveId);

} // namespace EisData

namespace boost::json {

// The whole form: header from the first element, rows from the elements in between, job information
// from the last. A value that is not an array of at least 2 elements beginning with an object gives an
// empty dataset; only the header and job-information readers may throw.
EisDataset tag_invoke(value_to_tag<EisDataset>, const value& source);

} // namespace boost::json
