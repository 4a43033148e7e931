/*
 * Registers the square wave voltammetry job and its parameter class with Python by passing
 * defineDcJob the job type, the two Python class names, a docstring, a description of the
 * parameters attribute and one field binding per SwvParameters member. The docstring's example
 * JSON lists the same seven keys as the field bindings, in the same order, so a field added to one
 * belongs in the other.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/swvjob.h"

using SwvJob = DcMeasurementJob<SwvParameters, &JobNames::SWV_JOB_NAME>;
using varnel_py::field;

void init_swv_job_wrap(py::module_& m) {
    // The docstring is a single literal built by adjacent-string concatenation: the parameter
    // text, then VARNEL_DC_TRAILING_PARAMS, then the example head for "swv", the example body, and
    // the example tail with its request id.
    varnel_py::defineDcJob<SwvJob>(
        m, "SwvParametersPy", "SwvJob", R"(
    Square Wave Voltammetry job

    :param start_value: starting DC value
    :param step_value: value of each step for the staircase function
    :param amplitude: rectangle amplitude of the differential pulse added to the staircase potential
    :param end_value: maximum DC potential of the last step and pulse
    :param period:
        * duration of each differential pulse period
        * each pulse is half of the period time
    :param output_data_rate: rate at which data is output
    :param current_range: selection of the current range that matches the object as the maximum absolute current
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("swv") R"(                "start_value": 0.0,
                "step_value": 0.01,
                "amplitude": 0.05,
                "end_value": 1.5,
                "period": 0.4,
                "output_data_rate": 200.0,
                "current_range": 0.1
)" VARNEL_DC_EXAMPLE_TAIL("swv-job-uuid-example"),
        "object with the parameters that were passed to the constructor of type "
        ":class:`varnel_link.meas.SwvParametersPy`",
        field("start_value", &SwvParameters::start_value), field("step_value", &SwvParameters::step_value),
        field("amplitude", &SwvParameters::amplitude), field("end_value", &SwvParameters::end_value),
        field("period", &SwvParameters::period), field("output_data_rate", &SwvParameters::output_data_rate),
        field("current_range", &SwvParameters::current_range));
}
