/*
 * Registers the steady-stairs DC measurement job and its parameter class with a Python module.
 * SteadyStairsJob is DcMeasurementJob specialised with SteadyStairsParameters and the
 * steady-stairs job name. init_steady_stairs_job_wrap hands that type to varnel_py::defineDcJob
 * along with several other arguments: the parameter class name, the job class name, the job
 * docstring, the docstring for the parameters object, and one field entry per parameter member.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/steadystairsjob.h"

using SteadyStairsJob = DcMeasurementJob<SteadyStairsParameters, &JobNames::STEADYSTAIRS_JOB_NAME>;
using varnel_py::field;

// The nine field entries pair each Python attribute name with a pointer to the matching
// SteadyStairsParameters member, in the order the docstring lists them.
void init_steady_stairs_job_wrap(py::module_& m) {
    // The job docstring is joined at compile time from adjacent literals, so each VARNEL_DC_*
    // macro must expand to a string literal. Nothing checks that the JSON example's nine keys, the
    // :param lines and the field entries below agree, so renaming a member means changing all
    // three by hand.
    varnel_py::defineDcJob<SteadyStairsJob>(
        m, "SteadyStairsParametersPy", "SteadyStairsJob", R"(
    Steady Stairs Current Voltage Characteristic/Curves job

    Can be potentiostatic or galvanostatic.

    This primitive can be used to output slower steps, whereby each step has a termination criterion based on a change tolerance.
    For example, voltage steps can be terminated if the current change falls below a certain value.

    Also referred to as:

    * Current Voltage Characteristic/Curves
    * Steady State Staircase Voltammetry/Galvanostatic
    * IE

    :param start_value: start value of the ramp
    :param end_value: end value of the ramp
    :param step_time: maximum duration of a step
    :param step_height: height of the steps
    :param hold_time: time after that the stability tolerance is checked
    :param stability_tolerance: absolute tolerance value for a change in dimension per second below which the job stops
    :param output_data_rate: rate at which data is output
    :param autorange:
)" VARNEL_DC_AUTORANGE_BULLETS R"(
    :param current_range: optional selection of the current range that matches the object as the maximum absolute current if autoranging is disabled
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("steady_stairs") R"(                "start_value": 0.0,
                "end_value": 1.0,
                "step_time": 2.0,
                "step_height": 0.01,
                "hold_time": 1.0,
                "stability_tolerance": 0.01,
                "output_data_rate": 10.0,
                "autorange": true,
                "current_range": 0.1
)" VARNEL_DC_EXAMPLE_TAIL("steady-stairs-job-uuid-example"),
        "object with the parameters that were passed to the constructor of "
        "type :class:`varnel_link.meas.SteadyStairsParametersPy`",
        field("start_value", &SteadyStairsParameters::start_value),
        field("end_value", &SteadyStairsParameters::end_value),
        field("step_time", &SteadyStairsParameters::step_time),
        field("step_height", &SteadyStairsParameters::step_height),
        field("hold_time", &SteadyStairsParameters::hold_time),
        field("stability_tolerance", &SteadyStairsParameters::stability_tolerance),
        field("output_data_rate", &SteadyStairsParameters::output_data_rate),
        field("autorange", &SteadyStairsParameters::autorange),
        field("current_range", &SteadyStairsParameters::current_range));
}
