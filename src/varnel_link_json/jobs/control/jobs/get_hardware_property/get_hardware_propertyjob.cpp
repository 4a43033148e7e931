/*
 * Reads result.value into the stored variant. Null, arrays, objects and a missing value return
 * early, so only a flag, number or text can replace it.
 */
#include "varnel_link_json/jobs/control/jobs/get_hardware_property/get_hardware_propertyjob.h"

#include "varnel_link_json/jobs/control/jobresult.h"

void GetHardwarePropertyJob::extractJobResult(const boost::json::object& message) {
    const boost::json::value* value = resultValue(message);
    if (value == nullptr || value->is_null() || value->is_array() || value->is_object())
        return;
    jobResult = readDescribedRecord<HardwarePropertyValue>(*value);
}
