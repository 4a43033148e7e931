/*
 * Declares the get_hardware_info job as a parameterless single-value job that holds one
 * HardwareInfo.
 */
#pragma once

// "get_hardware_info": the workstation's device tree (hardwareinfo.h). Has no XML parameter form.

#include "varnel_link_json/jobs/control/hardwareinfo.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

class GetHardwareInfoJob
    : public SingleValueMeasurementJobTemplate<HardwareInfo, AbstractMeasurementJob::Parameterless,
                                               &JobNames::GET_HARDWARE_INFO_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // Reads through readResultRecord, with every member required. A message without a result
    // object keeps the previously stored tree.
    void extractJobResult(const boost::json::object& message) override;
};
