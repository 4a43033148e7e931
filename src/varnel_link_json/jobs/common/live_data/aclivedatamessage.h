#pragma once
// Impedance live data as handed to the user's callbacks: one message per header, row, wave fragment or
// finished event, and the callback types an impedance job holds. A message owns nothing: what it refers
// to lives only during the callback call. Absent parts refer to DUMMY_ROW / DUMMY_WAVES, never null.
// Depends on LiveDataHeaderEis (json_common) and the impedance live-data records.

#include "json_common/protocol/livedataheadereis.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis.h"

#include <cstdint>
#include <functional>
#include <vector>

struct AcLiveDataMessage {
    enum class Kind : int32_t { HEADER = 0, ROW = 1, WAVES = 2, FINISHED = 3 };

    Kind kind;
    // The header kept by the job's live-data feature: the last one received, empty before the first.
    const LiveDataHeaderEis& header;
    // The decoded row for ROW; DUMMY_ROW otherwise.
    const LiveDataRowEis& row;
    // The decoded fragment for WAVES; DUMMY_WAVES otherwise.
    const LiveDataWavesEis& waves;
};

using AcLiveDataCallback = std::function<void(const AcLiveDataMessage&)>;
using AcLiveDataCallbackList = std::vector<AcLiveDataCallback>;
