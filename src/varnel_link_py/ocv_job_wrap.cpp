/*
 * Binds the open circuit voltage job with defineDcJob: a parameter class, a constructor over
 * duration and output_data_rate followed by meta_data and stop_conditions, and the parameters
 * view.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/ocvjob.h"

using OcvJob = DcMeasurementJob<OcvParameters, &JobNames::OCV_JOB_NAME>;
using varnel_py::field;

void init_ocv_job_wrap(py::module_& m) {
    // Both fields must be listed, because checkCovers rejects a list that leaves out any public
    // described member of OcvParameters.
    varnel_py::defineDcJob<OcvJob>(m, "OcvParametersPy", "OcvJob", R"(
    Open Circuit Voltage job

    Also referred to as Open Circuit Potential.

    :param duration: maximum runtime
    :param output_data_rate: rate at which data is output
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("ocv") R"(                "duration": 10.0,
                "output_data_rate": 10.0
)" VARNEL_DC_EXAMPLE_TAIL("ocv-job-uuid-example"),
                                   "object with the parameters that were passed to the constructor of type "
                                   ":class:`varnel_link.meas.OcvParametersPy`",
                                   field("duration", &OcvParameters::duration),
                                   field("output_data_rate", &OcvParameters::output_data_rate));
}
