/*
 * Reads the matrix by handing the message and the stored result to readResultRecord.
 */
#include "varnel_link_json/jobs/calibration/jobs/get_filter_usage_matrix/get_filter_usage_matrixjob.h"

#include "varnel_link_json/jobs/control/jobresult.h"

void GetFilterUsageMatrixJob::extractJobResult(const boost::json::object& message) {
    readResultRecord(message, jobResult);
}
