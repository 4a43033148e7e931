/*
 * Replaces the stored HardwareInfo with the described record read from the message's result
 * object.
 */
#include "varnel_link_json/jobs/control/jobs/get_hardware_info/get_hardware_infojob.h"

#include "json_common/configuration/device/workstation_info_json.h"
#include "varnel_link_json/jobs/control/jobresult.h"

void GetHardwareInfoJob::extractJobResult(const boost::json::object& message) {
    readResultRecord(message, jobResult);
}
