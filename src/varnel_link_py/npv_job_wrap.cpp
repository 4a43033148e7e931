/*
 * Binds the normal pulse voltammetry job into Python with a single defineDcJob call. That call
 * builds the parameter class, a constructor that takes the eight listed fields followed by
 * meta_data and stop_conditions, and the parameters view into the job's record. The docstring is
 * pasted together from raw string literals and the shared dc_docs.h macros, so the example block
 * sits between VARNEL_DC_EXAMPLE_HEAD and VARNEL_DC_EXAMPLE_TAIL.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/npvjob.h"

using NpvJob = DcMeasurementJob<NpvParameters, &JobNames::NPV_JOB_NAME>;
using varnel_py::field;

void init_npv_job_wrap(py::module_& m) {
    // The fields are given in declaration order, and that order is the order of the Python
    // constructor arguments. checkCovers stops compilation if NpvParameters has any public
    // described member that is not listed here.
    varnel_py::defineDcJob<NpvJob>(
        m, "NpvParametersPy", "NpvJob", R"(
    Normal Pulse Voltammetry job

    The waveform rests on base_value and a pulse opens every step. The first pulse is start_value
    itself and each following one is one step_value closer to end_value, which the last pulse
    reaches; after each pulse the waveform drops back to base_value.

    :param base_value: DC value between the pulses
    :param start_value: DC value of the first pulse
    :param step_value: value of each step for the rising pulse function
    :param end_value: DC value of the last pulse
    :param step_time:
        * duration of each step of the staircase
        * should be at least twice as long as pulse duration
    :param pulse_time: duration of each pulse
    :param output_data_rate: rate at which data is output
    :param current_range: selection of the current range that matches the object as the maximum absolute current
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("npv") R"(                "base_value": 0.0,
                "start_value": 0.0,
                "step_value": 0.1,
                "end_value": 1.5,
                "step_time": 1.0,
                "pulse_time": 0.1,
                "output_data_rate": 200.0,
                "current_range": 0.1
)" VARNEL_DC_EXAMPLE_TAIL("npv-job-uuid-example"),
        "object with the parameters that were passed to the constructor of type "
        ":class:`varnel_link.meas.NpvParametersPy`",
        field("base_value", &NpvParameters::base_value), field("start_value", &NpvParameters::start_value),
        field("step_value", &NpvParameters::step_value), field("end_value", &NpvParameters::end_value),
        field("step_time", &NpvParameters::step_time), field("pulse_time", &NpvParameters::pulse_time),
        field("output_data_rate", &NpvParameters::output_data_rate),
        field("current_range", &NpvParameters::current_range));
}
