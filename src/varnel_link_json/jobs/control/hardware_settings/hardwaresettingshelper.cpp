/*
 * Builds UserHardwareSettings values by composing locator strings. Every configuration starts from
 * baseConfiguration for one potentiostat locator, and the KVA4 variants then append channels, and
 * for the pair forms impedances, to that copy. A locator comes either from a card/connector slot,
 * formatted as an XRC URL, or from a serial number, turned into a URN. Each public overload pair
 * differs only in which of these two it starts from. The MAIN entry points pass MAIN_POT, which
 * getPotentiostatUrn keeps unchanged.
 */
#include "varnel_link_json/jobs/control/hardware_settings/hardwaresettingshelper.h"

#include <fmt/format.h>

#include <set>

namespace {

// The voltage and current channel of the potentiostat `pot`, the impedance U/I and `pot` as output.
UserHardwareSettings baseConfiguration(const std::string& pot) {
    // For the pot "MAIN:1:POT" this gives "MAIN:1:POT:U~KVA:1:KVA_U", the same text as
    // MAIN_POT_U_KVA_U. The analog inputs are always KVA_U and KVA_I.
    const std::string u = pot + ":U" + HardwareSettingsHelper::SEPARATOR + HardwareSettingsHelper::KVA_U;
    const std::string i = pot + ":I" + HardwareSettingsHelper::SEPARATOR + HardwareSettingsHelper::KVA_I;
    // The single impedance is voltage over current with an empty name. Both channels leave their
    // last member default.
    return UserHardwareSettings({Channel{u, "voltage", "V", {}}, Channel{i, "current", "A", {}}},
                                {ImpedanceConfiguration{u, i, ""}}, {PotentiostatConfiguration{pot, {}, {}}});
}

UserHardwareSettings withChannelImpedances(UserHardwareSettings settings,
                                           const std::vector<Kva4ImpedanceConfiguration>& pairs) {
    // The std::set orders with Kva4Connection::operator<, so a connection used by several pairs
    // yields one channel. The channels come out sorted by card, connector, polynomial, dimension
    // and unit rather than in pair order. Two connections on the same slot that differ in
    // polynomial, dimension or unit remain separate entries here.
    std::set<Kva4Connection> distinct;
    for (const Kva4ImpedanceConfiguration& pair : pairs) {
        distinct.insert(pair.numerator);
        distinct.insert(pair.denominator);
    }
    // An empty dimension falls back to the channel name; for example, card 1 connector 2 gives
    // "KVA4-1-CH2". The unit is copied even when it is empty.
    for (const Kva4Connection& connection : distinct)
        settings.channels.push_back(
            Channel{connection.getPath(),
                    connection.dimension.empty() ? connection.getChannelName() : connection.dimension,
                    connection.unit, connection.polynomial});
    // An unnamed pair of (card 1, connector 2) over (card 1, connector 3) is named
    // "KVA4-1-CH2/KVA4-1-CH3".
    for (const Kva4ImpedanceConfiguration& pair : pairs)
        settings.impedance_configurations.push_back(ImpedanceConfiguration{
            pair.numerator.getPath(), pair.denominator.getPath(),
            pair.impedance_name.empty()
                ? pair.numerator.getChannelName() + "/" + pair.denominator.getChannelName()
                : pair.impedance_name});
    // Runs once all channels are appended, so the KVA4 additions are checked together with the
    // base channels.
    settings.removeDuplicatesFromChannels();
    return settings;
}

} // namespace

std::string HardwareSettingsHelper::getPotentiostatUrl(const PotConnection& connection) {
    // Card 2, connector 1 gives "XRC:2:EXT1:POT".
    return fmt::format("XRC:{}:EXT{}:POT", connection.card_index, connection.connector_index);
}

std::string HardwareSettingsHelper::getPotentiostatUrn(const std::string& pot_serial_number) {
    // MAIN_POT may appear anywhere in the text, not only as the whole of it. "S1" becomes
    // "S1:POT", while "S1:POT" comes back unchanged, so applying this twice adds nothing.
    if (pot_serial_number.find(MAIN_POT) != std::string::npos || pot_serial_number.ends_with(":POT"))
        return pot_serial_number;
    return pot_serial_number + ":POT";
}

std::string HardwareSettingsHelper::getPotentiostatPath(const PotConnection& connection,
                                                        const std::string& signal, const std::string& input) {
    // Card 0, connector 3, signal "U" and input KVA_U give "XRC:0:EXT3:POT:U~KVA:1:KVA_U".
    return getPotentiostatUrl(connection) + ":" + signal + SEPARATOR + input;
}

std::string HardwareSettingsHelper::getPotentiostatPath(const std::string& pot_serial_number,
                                                        const std::string& signal, const std::string& input) {
    return getPotentiostatUrn(pot_serial_number) + ":" + signal + SEPARATOR + input;
}

UserHardwareSettings HardwareSettingsHelper::getConfigForMainPotentiostat() {
    return baseConfiguration(MAIN_POT);
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostat(const PotConnection& pot_connection) {
    return baseConfiguration(getPotentiostatUrl(pot_connection));
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostat(const std::string& pot_serial_number) {
    return baseConfiguration(getPotentiostatUrn(pot_serial_number));
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostatWithSyncCurrentChannel(
    const PotConnection& pot_connection, const std::vector<Kva4Connection>& connections) {
    UserHardwareSettings settings = getConfigForPotentiostat(pot_connection);
    settings.addSyncCurrentChannel(connections);
    settings.removeDuplicatesFromChannels();
    return settings;
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostatWithSyncCurrentChannel(
    const std::string& pot_serial_number, const std::vector<Kva4Connection>& connections) {
    UserHardwareSettings settings = getConfigForPotentiostat(pot_serial_number);
    settings.addSyncCurrentChannel(connections);
    settings.removeDuplicatesFromChannels();
    return settings;
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostatWithSyncVoltageChannel(
    const PotConnection& pot_connection, const std::vector<Kva4Connection>& connections) {
    UserHardwareSettings settings = getConfigForPotentiostat(pot_connection);
    settings.addSyncVoltageChannel(connections);
    return settings;
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostatWithSyncVoltageChannel(
    const std::string& pot_serial_number, const std::vector<Kva4Connection>& connections) {
    UserHardwareSettings settings = getConfigForPotentiostat(pot_serial_number);
    settings.addSyncVoltageChannel(connections);
    settings.removeDuplicatesFromChannels();
    return settings;
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostatWithSyncChannelImpedance(
    const PotConnection& pot_connection, const std::vector<Kva4ImpedanceConfiguration>& connections) {
    return withChannelImpedances(getConfigForPotentiostat(pot_connection), connections);
}

UserHardwareSettings HardwareSettingsHelper::getConfigForPotentiostatWithSyncChannelImpedance(
    const std::string& pot_serial_number, const std::vector<Kva4ImpedanceConfiguration>& connections) {
    return withChannelImpedances(getConfigForPotentiostat(pot_serial_number), connections);
}

UserHardwareSettings HardwareSettingsHelper::getConfigForMainWithSyncCurrentChannel(
    const std::vector<Kva4Connection>& connections) {
    // MAIN_POT selects the string overload, whose URN step keeps it as is, so this matches calling
    // the serial-number form with "MAIN:1:POT".
    return getConfigForPotentiostatWithSyncCurrentChannel(MAIN_POT, connections);
}

UserHardwareSettings HardwareSettingsHelper::getConfigForMainWithSyncVoltageChannel(
    const std::vector<Kva4Connection>& connections) {
    return getConfigForPotentiostatWithSyncVoltageChannel(MAIN_POT, connections);
}

UserHardwareSettings HardwareSettingsHelper::getConfigForMainWithSyncChannelImpedance(
    const std::vector<Kva4ImpedanceConfiguration>& connections) {
    // Starts from the main base directly, which gives the same base as the serial-number form with
    // MAIN_POT.
    return withChannelImpedances(getConfigForMainPotentiostat(), connections);
}
