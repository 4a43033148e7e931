/*
 * Binds the two galvanostatic impedance jobs: one whose frequency points are generated from a
 * range, and one whose points come from a table. A tuple of named member fields is built for each
 * parameter struct. That same tuple then feeds the "Py" parameter class, the job class and, for
 * the table form, the standalone record class, so the attribute names stay identical across all of
 * them. Docstrings are put together from eis_docs.h macros and two local macros that are undefined
 * once the text is built. The table job also gets constructors from a record object and from a
 * Python dict, and readTable reads the dict.
 */
#include "eis_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/ac/jobs/geisvajob.h"

using GeisVaGenerateJob = AcMeasurementJob<GeisVaParametersGenerate, &JobNames::GEIS_VA_GENERATE_JOB_NAME>;
using GeisVaFrequencyTableJob =
    AcMeasurementJob<GeisVaParametersFrequencyTable, &JobNames::GEIS_VA_TABLE_JOB_NAME>;
using varnel_py::field;

namespace {

// Docstring of the generated job. It states the sweep order (start, up to max, back down to min)
// and requires min_frequency < start_frequency < max_frequency. In the JSON example the range and
// timing keys sit inside "frequency_range" with type "generate", while the Python fields of the
// generated parameters are flat.
constexpr const char* kGenerateDoc =
    "\n    Electrochemical Impedance Spectroscopy job\n\n"
    "    The sequence is from start_frequency to max_frequency back down to min_frequency.\n"
    "    The following applies: min_frequency < start_frequency < "
    "max_frequency.\n\n" VARNEL_EIS_DENSITY_PARAGRAPH VARNEL_EIS_MEASURING_TIME_PARAGRAPH
    "    :param bias: DC current bias for defining the operating point of the "
    "object\n" VARNEL_EIS_RANGE_PARAMS VARNEL_EIS_POINT_PARAMS
    "    :param amplitude: corresponding AC voltage peak amplitude\n"
    "    :param minimum_current_amplitude: minimum current amplitude that will be used for the measurement\n"
    "    :param maximum_current_amplitude: maximum current amplitude that will be used for the "
    "measurement\n" VARNEL_EIS_DRIFT_PARAM VARNEL_EIS_META_PARAM R"(
    .. collapse:: WebSocket JSON Example

        .. code-block:: json

            {
                "do": "/job/start",
                "job": {
                    "type": "geis_va",
                    "parameters": {
                        "bias": 0.0,
                        "minimum_current_amplitude": 0.001,
                        "maximum_current_amplitude": 1.0,
                        "frequency_range": {
                            "type": "generate",
                            "min_frequency": 100.0,
                            "max_frequency": 1000000.0,
                            "start_frequency": 10000.0,
                            "points_per_decade_upper": 20,
                            "points_per_decade_lower": 5,
                            "pre_duration": 0.1,
                            "pre_waves": 1,
                            "meas_duration": 1.0,
                            "meas_waves": 5,
                            "amplitude": 0.01
                        }
                    }
                },
                "request_id": "geis-va-job-uuid-example"
            }
)";

// The parameter lines shared by the record docstring and the field-based job docstring. Their
// order follows tableFields.
#define VARNEL_TABLE_PARAMS                                                                                  \
    "    :param bias: DC current bias for defining the operating point of the object\n"                      \
    "    :param minimum_current_amplitude: minimum current amplitude that will be used for the "             \
    "measurement\n"                                                                                          \
    "    :param maximum_current_amplitude: maximum current amplitude that will be used for the "             \
    "measurement\n"                                                                                          \
    "    :param spectrum: spectrum measurement settings\n" VARNEL_EIS_DRIFT_PARAM

// Title line used by all three docstrings of the table job, but not by the record class.
#define VARNEL_JOB_TITLE                                                                                     \
    "\n    Electrochemical Impedance Spectroscopy job with self-specified frequency points.\n\n"

// Docstring of the plain record class. Unlike the job docstrings, it has neither the meta
// parameter nor a JSON example.
constexpr const char* kTableRecordDoc =
    "\n    Galvanostatic Electrochemical Impedance Spectroscopy parameters with self-specified frequency "
    "points.\n\n" VARNEL_EIS_TABLE_BODY VARNEL_TABLE_PARAMS;

// Docstring of the table job built from fields. VARNEL_EIS_TABLE_SPECTRUM_ROWS is spliced between
// two raw strings, so the example rows sit inside the "spectrum" array of the JSON text.
constexpr const char* kTableFieldsDoc =
    VARNEL_JOB_TITLE VARNEL_EIS_TABLE_BODY VARNEL_TABLE_PARAMS VARNEL_EIS_META_PARAM R"(
    .. collapse:: WebSocket JSON Example

        .. code-block:: json

            {
                "do": "/job/start",
                "job": {
                    "type": "geis_va_table",
                    "parameters": {
                        "bias": 0.0,
                        "minimum_current_amplitude": 0.001,
                        "maximum_current_amplitude": 1.0,
                        "frequency_range": {
                            "type": "table",
                            "spectrum": [
)" VARNEL_EIS_TABLE_SPECTRUM_ROWS R"(                            ]
                        }
                    }
                },
                "request_id": "geis-va-table-job-uuid-example"
            }
)";

// Docstring of the job constructor that takes a whole GeisVaParametersFrequencyTable object as
// `table`.
constexpr const char* kTableObjectDoc = VARNEL_JOB_TITLE VARNEL_EIS_TABLE_BODY
    "    :param table: spectrum measurement settings\n" VARNEL_EIS_META_PARAM;

// Docstring of the dict constructor. Its examples use the keys that readTable reads: three
// amplitude/bias keys at the top level and "spectrum" as a list of per-frequency dicts. The second
// example builds that list with a comprehension.
constexpr const char* kTableDictDoc = VARNEL_JOB_TITLE VARNEL_EIS_TABLE_BODY
    "    :param table: a dictionary with values like the following example\n" VARNEL_EIS_META_PARAM R"(
    .. code-block:: python

        job = varnel_link.meas.GeisVaFrequencyTableJob({
            "bias": 0.0,
            "minimum_current_amplitude": 0.001,
            "maximum_current_amplitude": 1,
            "spectrum": [
                {"frequency": 10, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3},
                {"frequency": 100, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3},
                {"frequency": 1000, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3},
            ],
        })

    Or a simplified, shorter notation if, for example, only the frequency in the list needs to be adjusted.

    .. code-block:: python

        freqs_to_measure = [10, 100, 1000]
        job = varnel_link.meas.GeisVaFrequencyTableJob({
            "bias": 0.0,
            "minimum_current_amplitude": 0.001,
            "maximum_current_amplitude": 1,
            "spectrum": [
                {"frequency": f, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3}
                for f in freqs_to_measure
            ],
        })
)";

#undef VARNEL_TABLE_PARAMS
#undef VARNEL_JOB_TITLE

// Converts the dict given to the dict constructor into a table record. The scalar keys are read as
// doubles under the same names as the attributes. The spectrum and the drift correction are read
// through the shared varnel_py helpers, so this dict form accepts the same spectrum layout as the
// other table jobs that use those helpers.
GeisVaParametersFrequencyTable readTable(const py::dict& table) {
    GeisVaParametersFrequencyTable record;
    record.bias = varnel_py::readKey<double>(table, "bias");
    record.minimum_current_amplitude = varnel_py::readKey<double>(table, "minimum_current_amplitude");
    record.maximum_current_amplitude = varnel_py::readKey<double>(table, "maximum_current_amplitude");
    record.spectrum = varnel_py::readSpectrum(table);
    record.drift_correction = varnel_py::readDriftCorrection(table);
    return record;
}

} // namespace

// Defines the parameter classes before the jobs. The parameters-property docstrings refer to these
// classes by their "Py" names.
void init_geis_va_jobs_wrap(py::module_& m) {
    using G = GeisVaParametersGenerate;
    using T = GeisVaParametersFrequencyTable;
    // The generated-job fields are bias, then the shared generated-range fields from
    // generatedRangeFields<G>(), then the measurement, amplitude-limit and drift fields. tuple_cat
    // joins them into one flat tuple of fields.
    const auto generateFields =
        std::tuple_cat(std::make_tuple(field("bias", &G::bias)), varnel_py::generatedRangeFields<G>(),
                       std::make_tuple(field("meas_duration", &G::meas_duration),
                                       field("meas_waves", &G::meas_waves), field("amplitude", &G::amplitude),
                                       field("minimum_current_amplitude", &G::minimum_current_amplitude),
                                       field("maximum_current_amplitude", &G::maximum_current_amplitude),
                                       field("drift_correction", &G::drift_correction)));
    // The table form exposes the whole point list as one "spectrum" field and does not break it
    // into range fields.
    const auto tableFields = std::make_tuple(
        field("bias", &T::bias), field("minimum_current_amplitude", &T::minimum_current_amplitude),
        field("maximum_current_amplitude", &T::maximum_current_amplitude), field("spectrum", &T::spectrum),
        field("drift_correction", &T::drift_correction));

    using namespace varnel_py;
    defineAcParameterClass<GeisVaGenerateJob>(m, "GeisVaParametersGeneratePy", generateFields);
    defineAcParameterClass<GeisVaFrequencyTableJob>(m, "GeisVaParametersFrequencyTablePy", tableFields);

    auto generateJob = defineAcJob<GeisVaGenerateJob>(m, "GeisVaGenerateJob", generateFields, kGenerateDoc);
    defineParametersProperty(generateJob,
                             "object with the parameters that were passed to the constructor of type "
                             ":class:`varnel_link.meas.GeisVaParametersGeneratePy`");

    // A record class for the table parameters. The list of five property docs has one entry per
    // field of tableFields, in the same order, so adding or moving a field means updating this
    // list too.
    defineRecordClass<T>(m, "GeisVaParametersFrequencyTable", tableFields, kTableRecordDoc,
                         {"DC current bias for defining the operating point of the object",
                          "minimum current amplitude that will be used for the measurement",
                          "maximum current amplitude that will be used for the measurement",
                          "spectrum measurement settings", VARNEL_EIS_TABLE_DRIFT_PROPERTY});

    // The class object is kept because the table job gets two more initialisers and a property on
    // top of the field-based one.
    auto tableJob =
        defineAcJob<GeisVaFrequencyTableJob>(m, "GeisVaFrequencyTableJob", tableFields, kTableFieldsDoc);
    // Adds the initialiser that takes a table record as a whole.
    defineAcTableInit(tableJob, kTableObjectDoc);
    // Adds the initialiser that takes a dict under the keyword "table" and builds the record
    // through readTable.
    defineAcDictInit(tableJob, "table", &readTable, kTableDictDoc);
    defineParametersProperty(tableJob,
                             "object with the parameters that were passed to the constructor of type "
                             ":class:`varnel_link.meas.GeisVaParametersFrequencyTablePy`");
}
