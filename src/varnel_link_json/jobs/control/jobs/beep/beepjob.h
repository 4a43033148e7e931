/*
 * Declares the beep job as the measurement job template over a record whose two described members
 * are the parameters it sends.
 */
#pragma once

// "beep": a tone of `frequency` for `duration`.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

struct BeepParameters {
    double frequency{};
    double duration{};

    friend bool operator==(const BeepParameters&, const BeepParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(BeepParameters, (), (frequency, duration))

using BeepJob = MeasurementJobTemplate<BeepParameters, &JobNames::BEEP_JOB_NAME>;
