#pragma once

// "initialize_rtc": initialises the real-time clock (after the processor board's battery was replaced).

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

using InitializeRtcJob =
    MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &JobNames::INITIALIZE_RTC_JOB_NAME>;
