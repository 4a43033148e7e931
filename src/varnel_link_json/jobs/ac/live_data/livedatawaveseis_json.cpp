/*
 * Turns a wave-fragment event object into a LiveDataWavesEis. Only "paths_waves" must be present;
 * the two counts fall back to zero when their keys are absent.
 */
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis_json.h"

#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

namespace {

// A missing key reads as zero, while a present key always goes through liveDataCount, whatever its
// kind.
uint64_t countOrZero(const boost::json::object& event, std::string_view key) {
    const boost::json::value* member = event.if_contains(key);
    return member == nullptr ? 0 : liveDataCount(*member);
}

} // namespace

LiveDataWavesEis boost::json::tag_invoke(value_to_tag<LiveDataWavesEis>, const value& source) {
    const boost::json::object* event = source.if_object();
    return event == nullptr ? LiveDataWavesEis() : liveDataWavesEisFromEvent(*event);
}

LiveDataWavesEis liveDataWavesEisFromEvent(const boost::json::object& event) {
    const boost::json::value* waves = event.if_contains("paths_waves");
    if (waves == nullptr || !waves->is_array()) {
        return {};
    }
    auto decoded = liveDataNumberRows(*waves);
    // Example: "paths_waves" plus "offset": 512 and no "full_wave_size" gives offset 512 and full
    // size 0.
    const uint64_t offset = countOrZero(event, "offset");
    const uint64_t fullWaveSize = countOrZero(event, "full_wave_size");
    return LiveDataWavesEis(std::move(decoded), offset, fullWaveSize);
}
