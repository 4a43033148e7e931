/*
 * Replaces the stored HardwareSettings with the record read from the result object. The record is
 * built fully before it is assigned.
 */
#include "varnel_link_json/jobs/control/jobs/get_hardware_settings/get_hardware_settingsjob.h"

#include "json_common/configuration/impedance_configuration_json.h"
#include "json_common/vector.h"
#include "varnel_link_json/jobs/control/jobresult.h"

void GetHardwareSettingsJob::extractJobResult(const boost::json::object& message) {
    readResultRecord(message, jobResult);
}
