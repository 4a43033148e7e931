/*
 * Registers the ramp DC measurement job and its parameter class in Python through the shared
 * DC-job helper. The docstring is one compile-time string, joined from raw literals and the shared
 * DC macros by adjacent-literal concatenation. The field list that follows gives RampParametersPy
 * its attributes.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/rampjob.h"

using RampJob = DcMeasurementJob<RampParameters, &JobNames::RAMP_JOB_NAME>;
using varnel_py::field;

void init_ramp_job_wrap(py::module_& m) {
    // The example JSON opens inside the head macro and closes in the tail macro; the lines between
    // must stay indented entries, with commas after all but current_range, or the shown example is
    // no longer valid JSON.
    varnel_py::defineDcJob<RampJob>(
        m, "RampParametersPy", "RampJob", R"(
    Ramp job

    Can be potentiostatic or galvanostatic.
    Also referred to as:

    * Linear Sweep Voltammetry (LSV)
    * Linear Sweep Galvanostatic
    * Staircase Voltammetry/Galvanostatic
    * Current Voltage Characteristic/Curves

    :param start_value: start value of the ramp
    :param end_value: end value of the ramp
    :param scan_rate: scan rate from start_value to end_value
    :param step_height:
        * height of the steps
        * 0 uses the smallest step size
    :param output_data_rate: rate at which data is output
    :param autorange:
)" VARNEL_DC_AUTORANGE_BULLETS R"(
    :param current_range: optional selection of the current range that matches the object as the maximum absolute current if autoranging is disabled
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("ramp") R"(                "start_value": 0.0,
                "end_value": 1.0,
                "scan_rate": 0.1,
                "step_height": 0.0,
                "output_data_rate": 10.0,
                "autorange": true,
                "current_range": 0.1
)" VARNEL_DC_EXAMPLE_TAIL("ramp-job-uuid-example"),
        "object with the parameters that were passed to the constructor of type "
        ":class:`varnel_link.meas.RampParametersPy`",
        field("start_value", &RampParameters::start_value), field("end_value", &RampParameters::end_value),
        field("scan_rate", &RampParameters::scan_rate), field("step_height", &RampParameters::step_height),
        field("output_data_rate", &RampParameters::output_data_rate),
        field("autorange", &RampParameters::autorange),
        field("current_range", &RampParameters::current_range));
}
