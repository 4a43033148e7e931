/*
 * Turns raw event objects into calls of the user's typed callbacks. Each factory passes
 * makeHandler a lambda that finds its members with objectMember and textMember and converts nested
 * records with the JSON readers wrapped in readOrDrop. The user's callback is called only when
 * everything it needs was found. A missing key, a wrong JSON kind or a boost::system::system_error
 * from a reader drops the event without a report. Each lambda captures the typed callback by
 * value, and the rows handler reuses a per-thread buffer from one event to the next.
 */
#include "varnel_link_json/events/varnellinkeventhandler.h"

#include "json_common/protocol/livedataheader_json.h"
#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis_json.h"
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis_json.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"

#include <boost/json/value_to.hpp>

#include <cstring>
#include <optional>
#include <utility>

namespace json = boost::json;

namespace {

using Handler = std::shared_ptr<VarnelLinkEventHandler>;

// A handler around an empty callback gets an empty raw callback, which the session never registers.
template <typename Callback, typename Raw>
Handler makeHandler(EventTypeEnum type, const Callback& typed, Raw&& raw) {
    // An empty typed callback gives a pointer to an empty std::function, not a null pointer, so
    // getRawCallback never returns null. The lambda is moved in only when the typed callback is
    // set.
    auto callback = typed ? std::make_shared<VarnelLinkEventHandler::RawCallback>(std::forward<Raw>(raw))
                          : std::make_shared<VarnelLinkEventHandler::RawCallback>();
    return std::make_shared<VarnelLinkEventHandler>(type, std::move(callback));
}

// The pointer points into `object` and is valid only while the event lives; a missing key or a
// non-object value gives null.
const json::object* objectMember(const json::object& object, std::string_view key) {
    const json::value* value = object.if_contains(key);
    return value != nullptr && value->is_object() ? &value->get_object() : nullptr;
}

// Texts from events end at their first NUL character.
std::optional<std::string> textMember(const json::object& object, std::string_view key) {
    // A value of another kind, such as a number, counts as a missing key.
    const json::value* value = object.if_contains(key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const json::string& text = value->get_string();
    // strnlen scans at most size bytes and stops at the first NUL, so "ab\0cd" (size 5) becomes
    // "ab".
    return std::string(text.c_str(), strnlen(text.data(), text.size()));
}

// The readers throw on malformed content; such an event is dropped like one that lacks a key. Only the
// reading is guarded: the user's callback runs outside.
template <typename Read> auto readOrDrop(Read&& read) -> std::optional<decltype(read())> {
    // Only system_error is caught; bad_alloc and other exceptions leave the raw callback.
    try {
        return read();
    } catch (const boost::system::system_error&) {
        return std::nullopt;
    }
}

} // namespace

VarnelLinkEventHandler::VarnelLinkEventHandler(EventTypeEnum type, std::shared_ptr<RawCallback>&& callback)
    : type(type), rawCallback(std::move(callback)) {}

Handler VarnelLinkEventHandler::makeJobStatusUpdateEventHandler(const JobStatusUpdateCallback& callback) {
    // Both new_status and job_info are required, or the event is dropped.
    return makeHandler(EventTypeEnum::JOB_STATUS_UPDATE, callback, [callback](const json::object& event) {
        const std::optional<std::string> status = textMember(event, "new_status");
        const json::object* info = objectMember(event, "job_info");
        if (!status || info == nullptr) {
            return;
        }
        // The result of jobStatusFromName is ignored, so the callback runs with whatever `value`
        // holds after the call; it starts as UNKNOWN.
        JobStatusEnum value = JobStatusEnum::UNKNOWN;
        jobStatusFromName(*status, value);
        // A job_info that fails to read drops the event even when the status was present.
        if (auto jobInfo = readOrDrop([&] { return jobInfoFromJson(*info); })) {
            callback(value, *jobInfo);
        }
    });
}

Handler VarnelLinkEventHandler::makeJobLogMessageEventHandler(const JobLogMessageCallback& callback) {
    return makeHandler(EventTypeEnum::MESSAGE_FROM_JOB, callback, [callback](const json::object& event) {
        // The texts sit in a nested "message" object, whose own "message" member is the log text.
        const json::object* message = objectMember(event, "message");
        if (message == nullptr) {
            return;
        }
        const auto severity = textMember(*message, "severity");
        const auto text = textMember(*message, "message");
        const auto jobId = textMember(*message, "job_id");
        const auto dateTime = textMember(*message, "date_time");
        // All four texts are required. An unfamiliar severity text never drops the event, because
        // logSeverityFromName falls back to DEBUG.
        if (!severity || !text || !jobId || !dateTime) {
            return;
        }
        // The callback takes the job id first, unlike the order in which the members are read.
        callback(*jobId, logSeverityFromName(*severity), *dateTime, *text);
    });
}

Handler VarnelLinkEventHandler::makeLogMessageEventHandler(const LogMessageCallback& callback) {
    // Same shape as the job log handler, but without job_id.
    return makeHandler(EventTypeEnum::MESSAGE_FROM_SERVER, callback, [callback](const json::object& event) {
        const json::object* message = objectMember(event, "message");
        if (message == nullptr) {
            return;
        }
        const auto severity = textMember(*message, "severity");
        const auto text = textMember(*message, "message");
        const auto dateTime = textMember(*message, "date_time");
        if (!severity || !text || !dateTime) {
            return;
        }
        callback(logSeverityFromName(*severity), *dateTime, *text);
    });
}

namespace {

// Used by JOB_DONE and LIVE_DATA_FINISHED, whose callbacks both take only the JobInfo.
template <typename Callback> auto jobInfoReader(const Callback& callback) {
    return [callback](const json::object& event) {
        const json::object* info = objectMember(event, "job_info");
        if (info == nullptr) {
            return;
        }
        if (auto jobInfo = readOrDrop([&] { return jobInfoFromJson(*info); })) {
            callback(*jobInfo);
        }
    };
}

// The header is copied into a json::value and converted through json::value_to, so Header needs a
// conversion that boost.json can find.
template <typename Header, typename Callback> auto headerReader(const Callback& callback) {
    return [callback](const json::object& event) {
        const json::object* header = objectMember(event, "header");
        const json::object* info = objectMember(event, "job_info");
        if (header == nullptr || info == nullptr) {
            return;
        }
        // Both reads share one guarded lambda, so a malformed header or a malformed job_info drops
        // the whole event.
        auto read = readOrDrop(
            [&] { return std::pair(json::value_to<Header>(json::value(*header)), jobInfoFromJson(*info)); });
        if (read) {
            callback(read->first, read->second);
        }
    };
}

} // namespace

Handler VarnelLinkEventHandler::makeJobDoneEventHandler(const JobDoneCallback& callback) {
    return makeHandler(EventTypeEnum::JOB_DONE, callback, jobInfoReader(callback));
}

Handler VarnelLinkEventHandler::makeLiveDataFinishedEventHandler(const LiveDataFinishedCallback& callback) {
    return makeHandler(EventTypeEnum::LIVE_DATA_FINISHED, callback, jobInfoReader(callback));
}

Handler VarnelLinkEventHandler::makeLiveDataHeaderEventHandler(const LiveDataHeaderCallback& callback) {
    return makeHandler(EventTypeEnum::LIVE_DATA_HEADER, callback, headerReader<LiveDataHeader>(callback));
}

Handler VarnelLinkEventHandler::makeLiveDataHeaderEisEventHandler(const LiveDataHeaderEisCallback& callback) {
    return makeHandler(EventTypeEnum::LIVE_DATA_HEADER_EIS, callback,
                       headerReader<LiveDataHeaderEis>(callback));
}

Handler VarnelLinkEventHandler::makeLiveDataRowsEventHandler(const LiveDataRowsCallback& callback) {
    return makeHandler(EventTypeEnum::LIVE_DATA_ROWS, callback, [callback](const json::object& event) {
        // An empty data array is dropped, so the callback never sees zero rows.
        const json::value* data = event.if_contains("data");
        if (data == nullptr || !data->is_array() || data->get_array().empty()) {
            return;
        }
        // Kept per thread between events, so that a stream of events with the same row count allocates
        // nothing. Events are dispatched one at a time on a thread, and the callback only borrows the rows.
        thread_local std::vector<std::vector<double>> rows;
        const json::array& elements = data->get_array();
        // The buffer only grows here; cut trims it to the number of rows filled.
        if (rows.size() < elements.size()) {
            rows.resize(elements.size());
        }
        std::size_t used = 0;
        // cut shrinks the buffer to the rows filled so far. On an error path the rows that were
        // not refilled are removed and the callback is not called.
        const auto cut = [&] {
            rows.resize(used);
        };
        for (const json::value& element : elements) {
            if (!element.is_array()) {
                cut();
                return;
            }
            // clear keeps the row's capacity, so a row of the same length as before needs no new
            // storage.
            std::vector<double>& row = rows[used++];
            row.clear();
            for (const json::value& number : element.get_array()) {
                // Integers become doubles; an int64 or uint64 value above 2^53 loses precision.
                if (number.is_double()) {
                    row.push_back(number.get_double());
                } else if (number.is_int64()) {
                    row.push_back(static_cast<double>(number.get_int64()));
                } else if (number.is_uint64()) {
                    row.push_back(static_cast<double>(number.get_uint64()));
                } else {
                    // Any other element (a string, a bool or null) drops the whole event.
                    cut();
                    return;
                }
            }
        }
        // Here `used` equals the element count, so cut matters only when an earlier event left
        // more rows: 5 rows from before and 3 now are trimmed to 3.
        cut();
        // The callback gets a reference to the per-thread buffer, which the next event on this
        // thread overwrites; a callback that keeps the rows must copy them.
        callback(rows);
    });
}

Handler VarnelLinkEventHandler::makeLiveDataRowEisEventHandler(const LiveDataRowEisCallback& callback) {
    return makeHandler(EventTypeEnum::LIVE_DATA_ROW_EIS, callback, [callback](const json::object& event) {
        // Reading is left to liveDataRowEisFromEvent; a row whose meta is empty is dropped.
        const auto row = readOrDrop([&] { return liveDataRowEisFromEvent(event); });
        if (row && !row->getMeta().empty()) {
            callback(*row);
        }
    });
}

Handler VarnelLinkEventHandler::makeLiveDataWaveEventHandler(const LiveDataWaveCallback& callback) {
    return makeHandler(EventTypeEnum::LIVE_DATA_WAVES, callback, [callback](const json::object& event) {
        // Waves that read to an empty list are dropped like a read failure.
        const auto waves = readOrDrop([&] { return liveDataWavesEisFromEvent(event); });
        if (waves && !waves->getWaves().empty()) {
            callback(*waves);
        }
    });
}
