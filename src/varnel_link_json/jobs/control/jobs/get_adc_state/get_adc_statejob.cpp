/*
 * Reads the converter state record out of a job-done message's result object.
 */
#include "varnel_link_json/jobs/control/jobs/get_adc_state/get_adc_statejob.h"

#include "varnel_link_json/jobs/control/jobresult.h"

void GetAdcStateJob::extractJobResult(const boost::json::object& message) {
    readResultRecord(message, jobResult);
}
