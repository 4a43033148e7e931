/*
 * Registers the cyclic voltammetry job through defineDcJob, passing the parameter class name, the
 * job name, the constructor docstring, the text for the parameters property and one field per
 * CvParameters member. The docstring is a single string literal, joined at compile time from raw
 * literals and the dc_docs.h macros, so it needs no keepText. The raw literals keep backslashes as
 * written, such as the one in \frac that the math markup needs.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/cvjob.h"

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;
using varnel_py::field;

// Three lists must stay in step: the :param entries written here, the keys of the JSON example and
// the field names below. Each names the same fourteen members in the same order, from start_value
// to ir_drop, and each field name is spelled like its CvParameters member. The example lines carry
// sixteen spaces of indent. The parameters text is a literal that names meas.CvParametersPy
// directly rather than one built by parametersDoc.
void init_cv_job_wrap(py::module_& m) {
    varnel_py::defineDcJob<CvJob>(
        m, "CvParametersPy", "CvJob", R"(
    Cyclic Voltammetry job

    This cyclic voltammetry job can be carried out potentiostatically or galvanostatically.
    The description of the parameters is for the potentiostatic standard case.
    If the potentiostat was previously switched on galvanostatically,
    then the CV is also executed galvanostatically and the potential parameters become currents and the current parameters become voltages.
    For example, `start_value` becomes a current and `upper_turn_boundary` is a voltage.

    :param start_value: starting potential
    :param first_vertex: first reversing potential
    :param second_vertex: second reversing potential
    :param end_value: ending potential
    :param scan_rate: magnitude of the CV scaning slew rate :math:`\frac{∆E}{∆t}`
    :param output_data_rate: rate at which data is output
    :param num_cycles:
        * number of full CV cycles (scan from 1st potential to 2nd potential and back to the 1st potential)
        * half cycles can be performed with .5
    :param autorange:
)" VARNEL_DC_AUTORANGE_BULLETS R"( current
    :param current_range: optional selection of the current range that matches the object as the maximum absolute current if autoranging is disabled
    :param turn_limit_check: whether to perform turn limit checks
    :param upper_turn_boundary: upper reversal current limit at which the scan is reversed
    :param lower_turn_boundary: lower reversal current limit at which the scan is reversed
    :param step_height:
        * height of the steps
        * 0 uses the smallest step size
    :param ir_drop:
        * ohmic value for iR drop compensation
        * at 0 disabled
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("cv") R"(                "start_value": 0.0,
                "first_vertex": 1.0,
                "second_vertex": -1.0,
                "end_value": 0.0,
                "scan_rate": 0.1,
                "output_data_rate": 25.0,
                "num_cycles": 2.5,
                "autorange": true,
                "current_range": 0.01,
                "turn_limit_check": false,
                "upper_turn_boundary": 0.01,
                "lower_turn_boundary": -0.01,
                "step_height": 0.0,
                "ir_drop": 0.0
)" VARNEL_DC_EXAMPLE_TAIL("cv-job-uuid-example"),
        "object with the parameters that were passed to the constructor of type "
        ":class:`varnel_link.meas.CvParametersPy`",
        field("start_value", &CvParameters::start_value), field("first_vertex", &CvParameters::first_vertex),
        field("second_vertex", &CvParameters::second_vertex), field("end_value", &CvParameters::end_value),
        field("scan_rate", &CvParameters::scan_rate),
        field("output_data_rate", &CvParameters::output_data_rate),
        field("num_cycles", &CvParameters::num_cycles), field("autorange", &CvParameters::autorange),
        field("current_range", &CvParameters::current_range),
        field("turn_limit_check", &CvParameters::turn_limit_check),
        field("upper_turn_boundary", &CvParameters::upper_turn_boundary),
        field("lower_turn_boundary", &CvParameters::lower_turn_boundary),
        field("step_height", &CvParameters::step_height), field("ir_drop", &CvParameters::ir_drop));
}
