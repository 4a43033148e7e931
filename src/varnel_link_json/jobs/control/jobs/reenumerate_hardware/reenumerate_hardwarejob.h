#pragma once

// "reenumerate_hardware": the workstation detects its devices again; apply the hardware settings
// again afterwards.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

using ReenumerateHardwareJob =
    MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &JobNames::REENUMERATE_HARDWARE_JOB_NAME>;
