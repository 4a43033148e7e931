#pragma once

// "switch_off": switches one potentiostat off.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct SwitchOffParameters {
    std::string potentiostat; // locator such as "MAIN:1:POT", passed unchanged

    friend bool operator==(const SwitchOffParameters&, const SwitchOffParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SwitchOffParameters, (), (potentiostat))

using SwitchOffJob = MeasurementJobTemplate<SwitchOffParameters, &JobNames::SWITCH_OFF_JOB_NAME>;
