/*
 * Registers the differential pulse voltammetry job through defineDcJob. It passes the parameter
 * class name, the job class name, the job docstring, the docstring of the parameters property and
 * one field per DpvParameters member. The job docstring is joined at compile time from raw
 * literals and the dc_docs.h macros. The JSON example between the head and tail macros lists the
 * same parameters as the field list.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/dpvjob.h"

using DpvJob = DcMeasurementJob<DpvParameters, &JobNames::DPV_JOB_NAME>;
using varnel_py::field;

void init_dpv_job_wrap(py::module_& m) {
    // Each field pairs a Python attribute name with a DpvParameters member. The names match the
    // :param lines and the JSON example keys.
    varnel_py::defineDcJob<DpvJob>(
        m, "DpvParametersPy", "DpvJob", R"(
    Differential Pulse Voltammetry job

    :param start_value: starting DC value
    :param step_value: value of each step for the staircase function
    :param pulse_value: absolute value of each pulse added to the staircase potential
    :param end_value: maximum DC value of the last step and pulse
    :param step_time:
        * duration of each step of the staircase
        * should be at least twice as long as pulse duration
    :param pulse_time: duration of each pulse
    :param invert_pulse: invert pulse direction
    :param output_data_rate: rate at which data is output
    :param current_range: selection of the current range that matches the object as the maximum absolute current
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("dpv") R"(                "start_value": 0.0,
                "step_value": 0.01,
                "pulse_value": 0.05,
                "end_value": 1.5,
                "step_time": 0.5,
                "pulse_time": 0.1,
                "invert_pulse": false,
                "output_data_rate": 200.0,
                "current_range": 0.1
)" VARNEL_DC_EXAMPLE_TAIL("dpv-job-uuid-example"),
        "object with the parameters that were passed to the constructor of type "
        ":class:`varnel_link.meas.DpvParametersPy`",
        field("start_value", &DpvParameters::start_value), field("step_value", &DpvParameters::step_value),
        field("pulse_value", &DpvParameters::pulse_value), field("end_value", &DpvParameters::end_value),
        field("step_time", &DpvParameters::step_time), field("pulse_time", &DpvParameters::pulse_time),
        field("invert_pulse", &DpvParameters::invert_pulse),
        field("output_data_rate", &DpvParameters::output_data_rate),
        field("current_range", &DpvParameters::current_range));
}
