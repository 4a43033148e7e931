/*
 * Builds the set_hardware_settings job in one of two ways. Three lists can be moved into its
 * parameter record, or a UserHardwareSettings can supply its lists to that same constructor.
 */
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"

#include "varnel_link_json/jobs/control/hardware_settings/userhardwaresettings.h"

#include <utility>

// The lists are taken by value and moved on, so temporaries passed in are not copied again.
SetHardwareSettingsJob::SetHardwareSettingsJob(std::vector<Channel> channels,
                                               std::vector<ImpedanceConfiguration> impedance_configurations,
                                               std::vector<PotentiostatConfiguration> output_potentiostats,
                                               const JobOptions& options)
    : MeasurementJobTemplate(SetHardwareSettingsParameters{std::move(channels),
                                                           std::move(impedance_configurations),
                                                           std::move(output_potentiostats)},
                             options) {}

// Delegates, copying each list once while the settings stay unchanged. Channels are sent as they
// stand, duplicates included, unless removeDuplicatesFromChannels ran before.
SetHardwareSettingsJob::SetHardwareSettingsJob(const UserHardwareSettings& settings,
                                               const JobOptions& options)
    : SetHardwareSettingsJob(settings.channels, settings.impedance_configurations,
                             settings.output_potentiostats, options) {}
