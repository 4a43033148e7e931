/*
 * Reads the potentiostat state record from the message's result object. If that object is absent,
 * the stored state stays as it was.
 */
#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"

#include "varnel_link_json/jobs/control/jobresult.h"

void GetPotentiostatStateJob::extractJobResult(const boost::json::object& message) {
    readResultRecord(message, jobResult);
}
