/*
 * Binds the potentiostatic/galvanostatic polarization job through defineDcJob. That gives a
 * parameter class, a constructor over bias, duration, output_data_rate, autorange and
 * current_range followed by meta_data and stop_conditions, and the parameters view. The docstring
 * embeds the shared autorange bullets and trailing parameters from dc_docs.h.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/pogajob.h"

using PogaJob = DcMeasurementJob<PogaParameters, &JobNames::POGA_JOB_NAME>;
using varnel_py::field;

void init_poga_job_wrap(py::module_& m) {
    // defineDcJob gives each field a plain py::arg with no default. So current_range has to be
    // passed to the constructor even though the docstring calls it optional, and the listed order
    // is the argument order.
    varnel_py::defineDcJob<PogaJob>(m, "PogaParametersPy", "PogaJob", R"(
    Poga Potentiostatic Galvanostatic Polarization job

    Can be potentiostatic or galvanostatic.
    Also referred to as Chronopotentiometry, Chronoamperometry, Chronocoulometry.

    :param bias: start value
    :param duration: maximum runtime
    :param output_data_rate: rate at which data is output
    :param autorange:
)" VARNEL_DC_AUTORANGE_BULLETS R"(
    :param current_range: optional selection of the current range that matches the object as the maximum absolute current if autoranging is disabled
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("poga") R"(                "bias": 1.0,
                "duration": 5.0,
                "output_data_rate": 25.0,
                "autorange": true,
                "current_range": 0.1
)" VARNEL_DC_EXAMPLE_TAIL("poga-job-uuid-example"),
                                    "object with the parameters that were passed to the constructor of type "
                                    ":class:`varnel_link.meas.PogaParametersPy`",
                                    field("bias", &PogaParameters::bias),
                                    field("duration", &PogaParameters::duration),
                                    field("output_data_rate", &PogaParameters::output_data_rate),
                                    field("autorange", &PogaParameters::autorange),
                                    field("current_range", &PogaParameters::current_range));
}
