#pragma once

// The sampling configuration as a client composes it before sending it with SetHardwareSettingsJob: the
// channels to sample (synchronous and asynchronous together; the workstation splits them), the impedances
// to form and the output potentiostats. Any content is allowed; the lists may be changed freely.
// Depends on the hardware-settings records and Kva4Connection.

#include "json_common/configuration/impedance_configuration.h"
#include "varnel_link_json/jobs/control/hardware_settings/kva4connection.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"

#include <vector>

struct UserHardwareSettings {
    UserHardwareSettings() = default;
    UserHardwareSettings(std::vector<Channel> channels,
                         std::vector<ImpedanceConfiguration> impedance_configurations,
                         std::vector<PotentiostatConfiguration> output_potentiostats);

    // Appends one channel per connection (dimension "current-KVA4-<card>-CH<connector>" and unit "A"
    // where the connection leaves them empty) and, when a potentiostat voltage channel is configured (the
    // first channel whose locator holds both "KVA_U" and "POT:U"), one impedance per connection of the
    // KVA4 channel over that voltage channel, named by the channel name. Without such a channel no
    // impedance is added. Nothing is checked for duplicates.
    void addSyncCurrentChannel(const std::vector<Kva4Connection>& connections);
    // The twin: "voltage-KVA4-<card>-CH<connector>", "V", over the potentiostat's current channel ("KVA_I"
    // and "POT:I").
    void addSyncVoltageChannel(const std::vector<Kva4Connection>& connections);
    // Keeps the first channel of every locator, in order; the other lists are left as they are.
    void removeDuplicatesFromChannels();

    std::vector<Channel> channels;
    std::vector<ImpedanceConfiguration> impedance_configurations;
    std::vector<PotentiostatConfiguration> output_potentiostats;

    friend bool operator==(const UserHardwareSettings&, const UserHardwareSettings&) = default;
};
