#pragma once

// "sleep": the workstation pauses its queue for `duration` seconds.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

struct SleepParameters {
    double duration{};

    friend bool operator==(const SleepParameters&, const SleepParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SleepParameters, (), (duration))

using SleepJob = MeasurementJobTemplate<SleepParameters, &JobNames::SLEEP_JOB_NAME>;
