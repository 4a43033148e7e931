#pragma once

// "set_hardware_settings": the sampling configuration: the channels to sample (the workstation splits
// them into synchronous and asynchronous ones), the impedances to form from pairs of channels and the
// potentiostats the techniques are output on. Locators are copied, never parsed. The parameter object
// lists "output_potentiostats", "channels", "impedance_configurations" in this order, whatever the
// declaration order. Has no XML form.

#include "json_common/configuration/impedance_configuration.h"
#include "json_common/configuration/impedance_configuration_json.h"
#include "json_common/vector.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>
#include <vector>

// One sampled signal path.
struct Channel {
    std::string uri;
    std::string dimension; // "voltage", "current", ...
    std::string unit;
    UserPolynomial polynomial; // raw value to DC value; also enters the impedance calculation

    friend bool operator==(const Channel&, const Channel&) = default;
};
BOOST_DESCRIBE_STRUCT(Channel, (), (uri, dimension, unit, polynomial))

// One output potentiostat.
struct PotentiostatConfiguration {
    std::string uri; // "nc:" inside marks a configured potentiostat that is not available
    UserPolynomial potentiostatic_polynomial;
    UserPolynomial galvanostatic_polynomial;

    friend bool operator==(const PotentiostatConfiguration&, const PotentiostatConfiguration&) = default;
};
BOOST_DESCRIBE_STRUCT(PotentiostatConfiguration, (),
                      (uri, potentiostatic_polynomial, galvanostatic_polynomial))

struct SetHardwareSettingsParameters {
    std::vector<Channel> channels;
    std::vector<ImpedanceConfiguration> impedance_configurations;
    std::vector<PotentiostatConfiguration> output_potentiostats;

    friend bool operator==(const SetHardwareSettingsParameters&,
                           const SetHardwareSettingsParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetHardwareSettingsParameters, (),
                      (output_potentiostats, channels, impedance_configurations))

struct UserHardwareSettings;

class SetHardwareSettingsJob : public MeasurementJobTemplate<SetHardwareSettingsParameters,
                                                             &JobNames::SET_HARDWARE_SETTINGS_JOB_NAME> {
public:
    using MeasurementJobTemplate::MeasurementJobTemplate;
    // The three lists, sent unchanged.
    SetHardwareSettingsJob(std::vector<Channel> channels,
                           std::vector<ImpedanceConfiguration> impedance_configurations,
                           std::vector<PotentiostatConfiguration> output_potentiostats,
                           const JobOptions& options = {});
    // A composed configuration (hardware_settings/), copied unchanged: nothing is merged or cleaned.
    explicit SetHardwareSettingsJob(const UserHardwareSettings& settings, const JobOptions& options = {});
};
