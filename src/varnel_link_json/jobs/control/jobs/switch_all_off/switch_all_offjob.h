#pragma once

// "switch_all_off": switches every potentiostat off.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

using SwitchAllOffJob =
    MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &JobNames::SWITCH_ALL_OFF_JOB_NAME>;
