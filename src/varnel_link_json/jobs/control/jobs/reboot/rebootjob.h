#pragma once

// "reboot": the workstation reboots about a second after the job; the connection then ends from its
// side, after the job has finished.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

using RebootJob = MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &JobNames::REBOOT_JOB_NAME>;
