#pragma once

// "set_active_gains": the gains a converter may use; an empty list allows all. Has no XML form.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct SetActiveGainsParameters {
    std::string adc; // converter locator such as "MAIN:1:ADC"
    std::vector<std::uint64_t> indexes;

    friend bool operator==(const SetActiveGainsParameters&, const SetActiveGainsParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetActiveGainsParameters, (), (adc, indexes))

using SetActiveGainsJob =
    MeasurementJobTemplate<SetActiveGainsParameters, &JobNames::SET_ACTIVE_GAINS_JOB_NAME>;
