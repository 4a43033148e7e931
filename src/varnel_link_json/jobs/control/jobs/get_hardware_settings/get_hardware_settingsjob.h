#pragma once

// "get_hardware_settings": the sampling configuration the workstation adopted, already split into the
// channels it samples synchronously (the impedances are formed from these) and those it samples one after
// the other. Has no parameters and no XML form.

#include "json_common/configuration/impedance_configuration.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <vector>

struct HardwareSettings {
    std::vector<Channel> sync_channels;
    std::vector<ImpedanceConfiguration> impedance_configurations;
    std::vector<Channel> async_channels;
    std::vector<PotentiostatConfiguration> output_potentiostats; // "nc:" marks one not available

    friend bool operator==(const HardwareSettings&, const HardwareSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(HardwareSettings, (),
                      (sync_channels, impedance_configurations, async_channels, output_potentiostats))

class GetHardwareSettingsJob
    : public SingleValueMeasurementJobTemplate<HardwareSettings, AbstractMeasurementJob::Parameterless,
                                               &JobNames::GET_HARDWARE_SETTINGS_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // All four lists are required; impedance entries are read leniently, polynomials that are no list or
    // an empty one read as the identity. The four lists replace the stored ones together or not at all.
    void extractJobResult(const boost::json::object& message) override;
};
