/*
 * Binds FastCyclingJob, a DcMeasurementJob over FastCyclingParameters, to Python through one
 * defineDcJob call, which makes both the parameter class and the job class. The docstring is built
 * by compile-time concatenation: local raw strings are joined with the autorange bullets, trailing
 * parameters and JSON example frame from dc_docs.h. The field list pairs each Python attribute
 * name with its FastCyclingParameters member. The same names are used as keys in the docstring's
 * JSON example.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/fastcyclingjob.h"

using FastCyclingJob = DcMeasurementJob<FastCyclingParameters, &JobNames::FAST_CYCLING_JOB_NAME>;
using varnel_py::field;

// Called once while the module is set up. It adds the parameter class "FastCyclingParametersPy"
// and the job class "FastCyclingJob" to `m`.
void init_fast_cycling_job_wrap(py::module_& m) {
    // The arguments are, in order: the module, the parameter class name, the job class name, the
    // job docstring, the docstring of the parameters property, and then one field per parameter.
    // Each field's name is both the Python attribute and the key shown in the JSON example, so
    // renaming one means renaming the other as well. The autorange text is split around
    // VARNEL_DC_AUTORANGE_BULLETS, and the literal " current" that follows finishes that bullet
    // list.
    varnel_py::defineDcJob<FastCyclingJob>(
        m, "FastCyclingParametersPy", "FastCyclingJob", R"(
    Fast Cycling job

    Polarization is a good fit for slow cycling processes. For charging processes that take place
    on the order of seconds, the dead time between separate jobs becomes significant. This job therefore
    performs the complete charge/discharge cycling, stepping the cell back and forth (for example between
    two voltage limits), inside one single job, without dead time between the individual charging and
    discharging steps.

    The cycling can be carried out either potentiostatically or galvanostatically.
    The description of the parameters is for the potentiostatic standard case.
    If the potentiostat was previously switched on galvanostatically, then the cycling runs galvanostatically.
    For example, `first_step` becomes a current and `upper_turn_boundary` is a voltage.

    The job jumps to `first_step` and holds it until `step_time` is reached or, with `turn_limit_check`
    enabled, until a turn boundary is crossed. Then it jumps to `second_step` and so on. A full cycle is
    `first_step` and `second_step`, so `num_cycles` 0.5 performs only `first_step`. After the last step
    the output is set to `end_value`, a protective value
    which holds the cell at a fixed DC value — depending on the mode either a voltage or a current.

    :param first_step: 1st applied bias value
    :param second_step: 2nd applied bias value
    :param end_value: protective value which is driven to after the last step
    :param step_time: maximum hold duration of a step
    :param output_data_rate: rate at which data is output
    :param num_cycles:
        * number of full cycles (jump to first_step and then to second_step)
        * half cycles can be performed with .5
    :param autorange:
)" VARNEL_DC_AUTORANGE_BULLETS R"( current
    :param current_range: optional selection of the current range that matches the object as the maximum absolute current if autoranging is disabled
    :param turn_limit_check:
        * whether to perform an early step change at the turn boundaries
        * if disabled, every step runs the full step_time
    :param upper_turn_boundary: upper reversal current limit at which the step is changed
    :param lower_turn_boundary: lower reversal current limit at which the step is changed
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("fast_cycling") R"(                "first_step": 0.001,
                "second_step": -0.001,
                "end_value": 0.0,
                "step_time": 1.0,
                "output_data_rate": 1000.0,
                "num_cycles": 10.0,
                "autorange": false,
                "current_range": 0.001,
                "turn_limit_check": true,
                "upper_turn_boundary": 1.5,
                "lower_turn_boundary": 0.5
)" VARNEL_DC_EXAMPLE_TAIL("fast-cycling-job-uuid-example"),
        "object with the parameters that were passed to the constructor of "
        "type :class:`varnel_link.meas.FastCyclingParametersPy`",
        field("first_step", &FastCyclingParameters::first_step),
        field("second_step", &FastCyclingParameters::second_step),
        field("end_value", &FastCyclingParameters::end_value),
        field("step_time", &FastCyclingParameters::step_time),
        field("output_data_rate", &FastCyclingParameters::output_data_rate),
        field("num_cycles", &FastCyclingParameters::num_cycles),
        field("autorange", &FastCyclingParameters::autorange),
        field("current_range", &FastCyclingParameters::current_range),
        field("turn_limit_check", &FastCyclingParameters::turn_limit_check),
        field("upper_turn_boundary", &FastCyclingParameters::upper_turn_boundary),
        field("lower_turn_boundary", &FastCyclingParameters::lower_turn_boundary));
}
