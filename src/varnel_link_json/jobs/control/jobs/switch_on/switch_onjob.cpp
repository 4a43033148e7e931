/*
 * Fills the switch-on job's result record from the workstation's reply message.
 */
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"

#include "varnel_link_json/jobs/control/jobresult.h"

void SwitchOnJob::extractJobResult(const boost::json::object& message) {
    readResultRecord(message, jobResult);
}
