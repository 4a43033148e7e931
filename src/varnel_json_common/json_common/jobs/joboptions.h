#pragma once
// Options of one run of a job. Plain record, no dependencies.

struct JobOptions {
    // Run at once instead of queueing; the workstation may refuse with QUEUE_BYPASS_NOT_ALLOWED.
    bool bypass_queue = false;
    // The workstation keeps no result data; fetching them then fails with RESULT_DATA_DISCARDED.
    bool discard_result_data = false;

    friend bool operator==(const JobOptions&, const JobOptions&) = default;
};
