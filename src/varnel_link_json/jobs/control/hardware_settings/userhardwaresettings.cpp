/*
 * Grows and tidies a UserHardwareSettings. Both add methods pass a constant kind to one helper,
 * which appends a channel per connection, finds a partner channel, and adds one impedance per
 * connection that pairs the connection's path with the partner's locator. The helper works on
 * copied lists and assigns them only at the end. Deduplication rebuilds the channel list in order.
 */
#include "varnel_link_json/jobs/control/hardware_settings/userhardwaresettings.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

struct SyncChannelKind {
    std::string_view dimensionFormat;
    std::string_view unit;
    std::string_view partnerInput;  // the analog input of the potentiostat channel
    std::string_view partnerSignal; // and its signal
};

// Each format takes the card index, then the connector index: card 2 and connector 3 give
// "current-KVA4-2-CH3".
constexpr SyncChannelKind CURRENT{"current-KVA4-{}-CH{}", "A", "KVA_U", "POT:U"};
constexpr SyncChannelKind VOLTAGE{"voltage-KVA4-{}-CH{}", "V", "KVA_I", "POT:I"};

// Works on copies so that running out of memory half-way leaves the settings as they were.
void addSyncChannels(UserHardwareSettings& settings, const std::vector<Kva4Connection>& connections,
                     const SyncChannelKind& kind) {
    if (connections.empty())
        return;
    std::vector<Channel> channels = settings.channels;
    for (const Kva4Connection& connection : connections) {
        // fmt::runtime is required because the format is a runtime string_view, not a compile-time
        // literal. A format error would throw here, before the settings change.
        channels.push_back(Channel{
            connection.getPath(),
            connection.dimension.empty() ? fmt::format(fmt::runtime(kind.dimensionFormat),
                                                       connection.card_index, connection.connector_index)
                                         : connection.dimension,
            connection.unit.empty() ? std::string(kind.unit) : connection.unit, connection.polynomial});
    }
    const Channel* partner = nullptr;
    // The search runs over the list with the new channels already appended, so one of the
    // connections' own paths can also match as the partner.
    for (const Channel& channel : channels) {
        if (channel.uri.find(kind.partnerInput) != std::string::npos &&
            channel.uri.find(kind.partnerSignal) != std::string::npos) {
            // partner points into channels. Nothing is appended after this point, so the pointer
            // stays valid until the move below.
            partner = &channel;
            break;
        }
    }
    std::vector<ImpedanceConfiguration> impedances = settings.impedance_configurations;
    // An impedance needs both channels: without the potentiostat's channel none is configured.
    if (partner != nullptr) {
        for (const Kva4Connection& connection : connections)
            impedances.push_back(
                ImpedanceConfiguration{connection.getPath(), partner->uri, connection.getChannelName()});
    }
    // Both assignments come after every step that allocates, and vector move assignment does not
    // throw.
    settings.channels = std::move(channels);
    settings.impedance_configurations = std::move(impedances);
}

} // namespace

UserHardwareSettings::UserHardwareSettings(std::vector<Channel> channels,
                                           std::vector<ImpedanceConfiguration> impedance_configurations,
                                           std::vector<PotentiostatConfiguration> output_potentiostats)
    : channels(std::move(channels)), impedance_configurations(std::move(impedance_configurations)),
      output_potentiostats(std::move(output_potentiostats)) {}

void UserHardwareSettings::addSyncCurrentChannel(const std::vector<Kva4Connection>& connections) {
    addSyncChannels(*this, connections, CURRENT);
}

void UserHardwareSettings::addSyncVoltageChannel(const std::vector<Kva4Connection>& connections) {
    addSyncChannels(*this, connections, VOLTAGE);
}

void UserHardwareSettings::removeDuplicatesFromChannels() {
    std::unordered_set<std::string> seen;
    std::vector<Channel> kept;
    kept.reserve(channels.size());
    for (const Channel& channel : channels)
        if (seen.insert(channel.uri).second)
            kept.push_back(channel);
    channels = std::move(kept);
}
