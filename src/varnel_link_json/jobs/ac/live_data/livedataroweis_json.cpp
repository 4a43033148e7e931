/*
 * Turns a live-data event object into a LiveDataRowEis. The value_to hook accepts only an object
 * and hands it to liveDataRowEisFromEvent. That function first checks that all six members exist
 * as arrays, and only then decodes any of them, so a partial event costs no decoding.
 */
#include "varnel_link_json/jobs/ac/live_data/livedataroweis_json.h"

#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

#include <array>

LiveDataRowEis boost::json::tag_invoke(value_to_tag<LiveDataRowEis>, const value& source) {
    const boost::json::object* event = source.if_object();
    // A value that is not an object, such as null or a number, yields the empty row instead of
    // throwing.
    return event == nullptr ? LiveDataRowEis() : liveDataRowEisFromEvent(*event);
}

LiveDataRowEis liveDataRowEisFromEvent(const boost::json::object& event) {
    // The key order fixes the indices used below: members 0 to 4 are lists of lists, and member 5
    // is the flat meta list.
    static constexpr std::array<const char*, 6> keys{"impedances",  "paths",         "paths_waves",
                                                     "async_paths", "potentiostats", "meta"};
    std::array<const boost::json::value*, 6> members{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        members[i] = event.if_contains(keys[i]);
        // An incomplete event carries no row.
        if (members[i] == nullptr || !members[i]->is_array()) {
            return {};
        }
    }
    auto impedances = liveDataNumberRows(*members[0]);
    auto paths = liveDataNumberRows(*members[1]);
    auto pathsWaves = liveDataNumberRows(*members[2]);
    auto asyncPaths = liveDataNumberRows(*members[3]);
    auto potentiostats = liveDataNumberRows(*members[4]);
    auto meta = liveDataNumbers(*members[5]);
    return LiveDataRowEis(std::move(impedances), std::move(paths), std::move(pathsWaves),
                          std::move(asyncPaths), std::move(potentiostats), std::move(meta));
}
