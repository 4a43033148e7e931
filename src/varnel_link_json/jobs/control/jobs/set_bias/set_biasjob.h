#pragma once

// "set_bias": sets the bias of a potentiostat (volts or amperes by its coupling).

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct SetBiasParameters {
    std::string potentiostat;
    double bias{};

    friend bool operator==(const SetBiasParameters&, const SetBiasParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetBiasParameters, (), (potentiostat, bias))

using SetBiasJob = MeasurementJobTemplate<SetBiasParameters, &JobNames::SET_BIAS_JOB_NAME>;
