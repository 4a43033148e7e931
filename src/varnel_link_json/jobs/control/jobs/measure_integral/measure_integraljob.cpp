/*
 * Stores result.value as a double when isJsonNumber accepts it, converted by jsonNumberToDouble.
 * Otherwise the stored value stays.
 */
#include "varnel_link_json/jobs/control/jobs/measure_integral/measure_integraljob.h"

#include "json_common/json_util.h"
#include "varnel_link_json/jobs/control/jobresult.h"

void MeasureIntegralJob::extractJobResult(const boost::json::object& message) {
    const boost::json::value* value = resultValue(message);
    if (value != nullptr && isJsonNumber(*value))
        jobResult = jsonNumberToDouble(*value);
}
