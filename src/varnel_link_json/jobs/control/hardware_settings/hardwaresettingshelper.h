#pragma once

// Ready-made sampling configurations for the usual set-ups, to send with SetHardwareSettingsJob: the
// voltage and current channel of one potentiostat, the impedance between them and that potentiostat as
// output, optionally with KVA4 channels. Also the locator texts of potentiostats and their signal paths
// ("<potentiostat>:<U|I>~<analog input>"). No state; nothing is validated.

#include "varnel_link_json/jobs/control/hardware_settings/kva4connection.h"
#include "varnel_link_json/jobs/control/hardware_settings/userhardwaresettings.h"

#include <cstdint>
#include <string>
#include <vector>

// Slot of an external potentiostat on an XRC card.
struct PotConnection {
    std::uint64_t card_index = 0;
    std::uint64_t connector_index = 0;
};

class HardwareSettingsHelper {
public:
    static inline const std::string CHANNELS = "channels";
    static inline const std::string IMPEDANCE_CONFIGURATIONS = "impedance_configurations";
    static inline const std::string OUTPUT_POTENTIOSTATS = "output_potentiostats";
    static inline const std::string MAIN_POT = "MAIN:1:POT";
    static inline const std::string KVA_U = "KVA:1:KVA_U";
    static inline const std::string KVA_I = "KVA:1:KVA_I";
    static inline const std::string SEPARATOR = "~";
    static inline const std::string MAIN_POT_U_KVA_U = "MAIN:1:POT:U~KVA:1:KVA_U";
    static inline const std::string MAIN_POT_I_KVA_I = "MAIN:1:POT:I~KVA:1:KVA_I";

    // "XRC:<card>:EXT<connector>:POT"
    static std::string getPotentiostatUrl(const PotConnection& connection);
    // A serial number becomes "<serial>:POT"; a text that already names a potentiostat (it holds
    // "MAIN:1:POT" or ends in ":POT") is kept as it is.
    static std::string getPotentiostatUrn(const std::string& pot_serial_number);
    static std::string getPotentiostatPath(const PotConnection& connection, const std::string& signal,
                                           const std::string& input);
    static std::string getPotentiostatPath(const std::string& pot_serial_number, const std::string& signal,
                                           const std::string& input);

    static UserHardwareSettings getConfigForMainPotentiostat();
    static UserHardwareSettings getConfigForPotentiostat(const PotConnection& pot_connection);
    static UserHardwareSettings getConfigForPotentiostat(const std::string& pot_serial_number);

    // The base configuration plus KVA4 current channels (impedances over the potentiostat voltage),
    // duplicate channels removed.
    static UserHardwareSettings
    getConfigForPotentiostatWithSyncCurrentChannel(const PotConnection& pot_connection,
                                                   const std::vector<Kva4Connection>& connections);
    static UserHardwareSettings
    getConfigForPotentiostatWithSyncCurrentChannel(const std::string& pot_serial_number,
                                                   const std::vector<Kva4Connection>& connections);
    // KVA4 voltage channels (impedances over the potentiostat current); the slot form keeps duplicate
    // channels, the text form removes them.
    static UserHardwareSettings
    getConfigForPotentiostatWithSyncVoltageChannel(const PotConnection& pot_connection,
                                                   const std::vector<Kva4Connection>& connections);
    static UserHardwareSettings
    getConfigForPotentiostatWithSyncVoltageChannel(const std::string& pot_serial_number,
                                                   const std::vector<Kva4Connection>& connections);
    // One channel per distinct KVA4 connection of the pairs (in connection order, not list order) and one
    // impedance per pair (in list order), duplicate channels removed.
    static UserHardwareSettings getConfigForPotentiostatWithSyncChannelImpedance(
        const PotConnection& pot_connection, const std::vector<Kva4ImpedanceConfiguration>& connections);
    static UserHardwareSettings getConfigForPotentiostatWithSyncChannelImpedance(
        const std::string& pot_serial_number, const std::vector<Kva4ImpedanceConfiguration>& connections);

    static UserHardwareSettings
    getConfigForMainWithSyncCurrentChannel(const std::vector<Kva4Connection>& connections);
    static UserHardwareSettings
    getConfigForMainWithSyncVoltageChannel(const std::vector<Kva4Connection>& connections);
    static UserHardwareSettings
    getConfigForMainWithSyncChannelImpedance(const std::vector<Kva4ImpedanceConfiguration>& connections);
};
