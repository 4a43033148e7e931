#pragma once
// DC live data as handed to the user's callbacks: one message per header, rows or finished event, and
// the callback types a DC job holds. A message owns nothing: what it refers to lives only during the
// callback call, so a callback that keeps data copies it.
// Depends on LiveDataHeader (json_common) and the standard library.

#include "json_common/protocol/livedataheader.h"

#include <cstdint>
#include <functional>
#include <vector>

// Rows of HEADER and FINISHED messages; never changed.
extern const std::vector<std::vector<double>> DUMMY_ROWS;

struct DcLiveDataMessage {
    enum class Kind : int32_t { HEADER = 0, ROWS = 1, FINISHED = 2 };

    Kind kind;
    // The header kept by the job's live-data feature: the last one received, empty before the first.
    const LiveDataHeader& header;
    // The decoded rows for ROWS, one value per header column; DUMMY_ROWS otherwise.
    const std::vector<std::vector<double>>& rows;
};

using DcLiveDataCallback = std::function<void(const DcLiveDataMessage&)>;
using DcLiveDataCallbackList = std::vector<DcLiveDataCallback>;
