/*
 * Exposes two impedance measurement jobs and their parameter records to Python through pybind11:
 * one whose frequency points are generated from a range, and one that measures a user-given table
 * of points. init_eis_jobs_wrap builds one field tuple per parameter type and passes the same
 * tuple to both the parameter class and the job class, so their attribute names match. The table
 * job also gets constructors taking a parameter object or a dict; the dict goes through readTable,
 * readSpectrum and readFrequencyTableEntry. Docstrings are assembled at compile time from the
 * shared macros.
 */
#include "eis_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/ac/jobs/eisjob.h"

using EisGenerateJob = AcMeasurementJob<EisParametersGenerate, &JobNames::EIS_GENERATE_JOB_NAME>;
using EisFrequencyTableJob = AcMeasurementJob<EisParametersFrequencyTable, &JobNames::EIS_TABLE_JOB_NAME>;
using varnel_py::field;

namespace {

// The JSON example sits in a raw string, so its quotes and braces need no escaping, and is joined
// to the macro text by ordinary literal concatenation.
constexpr const char* kGenerateDoc =
    "\n    Electrochemical Impedance Spectroscopy job\n\n"
    "    The sequence is from `start_frequency` to `max_frequency` back down to `min_frequency`.\n"
    "    The following applies: `min_frequency` < `start_frequency` < "
    "`max_frequency`.\n\n" VARNEL_EIS_DENSITY_PARAGRAPH VARNEL_EIS_MEASURING_TIME_PARAGRAPH
    "    :param bias: DC bias for defining the operating point of the object\n" VARNEL_EIS_RANGE_PARAMS
        VARNEL_EIS_POINT_PARAMS
    "    :param amplitude: corresponding AC peak amplitude\n" VARNEL_EIS_DRIFT_PARAM VARNEL_EIS_META_PARAM R"(
    .. collapse:: WebSocket JSON Example

        .. code-block:: json

            {
                "do": "/job/start",
                "job": {
                    "type": "eis",
                    "parameters": {
                        "bias": 0.0,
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
                "request_id": "eis-job-uuid-example"
            }
)";

// These are macros rather than constexpr strings so several constants below can concatenate
// further literals onto them; both are undefined once those constants are built.
#define VARNEL_TABLE_TITLE_AND_BODY                                                                          \
    "\n    Electrochemical Impedance Spectroscopy job with self-specified frequency "                        \
    "points.\n\n" VARNEL_EIS_TABLE_BODY
#define VARNEL_TABLE_PARAMS                                                                                  \
    "    :param bias: DC bias for defining the operating point of the object\n"                              \
    "    :param spectrum: spectrum measurement settings\n" VARNEL_EIS_DRIFT_PARAM

constexpr const char* kTableRecordDoc = VARNEL_TABLE_TITLE_AND_BODY VARNEL_TABLE_PARAMS;

// The raw string is split around VARNEL_EIS_TABLE_SPECTRUM_ROWS so the rows are shared, and the
// second raw string begins with the spaces that indent the closing bracket of the spectrum array.
constexpr const char* kTableFieldsDoc = VARNEL_TABLE_TITLE_AND_BODY VARNEL_TABLE_PARAMS R"(
    .. collapse:: WebSocket JSON Example

        .. code-block:: json

            {
                "do": "/job/start",
                "job": {
                    "type": "eis_table",
                    "parameters": {
                        "bias": 0.0,
                        "frequency_range": {
                            "type": "table",
                            "spectrum": [
)" VARNEL_EIS_TABLE_SPECTRUM_ROWS R"(                            ]
                        }
                    }
                },
                "request_id": "eis-table-job-uuid-example"
            }
)";

// Documents the constructor that takes a ready parameter object, so it names only the table
// parameter.
constexpr const char* kTableObjectDoc =
    VARNEL_TABLE_TITLE_AND_BODY "    :param table: spectrum measurement settings\n";

// The examples show the bias and spectrum keys that readTable reads and the six keys that
// readFrequencyTableEntry looks up in each spectrum item.
constexpr const char* kTableDictDoc =
    VARNEL_TABLE_TITLE_AND_BODY "    :param table: a dictionary with values like the following example\n"
                                R"(
    .. code-block:: python

        job = varnel_link.meas.EisFrequencyTableJob({
            "bias": 0.0,
            "spectrum": [
                {"frequency": 10, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3},
                {"frequency": 100, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3},
                {"frequency": 1000, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3},
            ],
        })

    Or a simplified, shorter notation if, for example, only the frequency in the list needs to be adjusted.

    .. code-block:: python

        freqs_to_measure = [10, 100, 1000]
        job = varnel_link.meas.EisFrequencyTableJob({
            "bias": 0.0,
            "spectrum": [
                {"frequency": f, "amplitude": 0.01, "pre_duration": 0.1, "pre_waves": 1, "meas_duration": 1, "meas_waves": 3}
                for f in freqs_to_measure
            ],
        })
)";

// Reuses the measuring-time paragraph and point parameters, so the per-point text matches the
// generated-range job word for word.
constexpr const char* kEntryDoc =
    "\n    Settings for a frequency point\n\n"
    "    Each frequency point can be measured with an individual duration and amplitude in order to measure "
    "the "
    "object as accurately as possible.\n\n" VARNEL_EIS_MEASURING_TIME_PARAGRAPH
    "    :param frequency: corresponding AC frequency\n"
    "    :param amplitude: corresponding AC peak amplitude\n" VARNEL_EIS_POINT_PARAMS;

#undef VARNEL_TABLE_TITLE_AND_BODY
#undef VARNEL_TABLE_PARAMS

} // namespace

namespace varnel_py {

// Reads the keys in the reverse of the field order used in defineFrequencyTableEntryClass. A dict
// missing both frequency and meas_waves is therefore reported for meas_waves, which is read first.
EisParametersFrequencyTableEntry readFrequencyTableEntry(const py::dict& entry) {
    // This key order decides which missing key a KeyError names.
    EisParametersFrequencyTableEntry result;
    // Wave counts are read as std::uint64_t; durations, amplitude and frequency are read as
    // double.
    result.meas_waves = readKey<std::uint64_t>(entry, "meas_waves");
    result.meas_duration = readKey<double>(entry, "meas_duration");
    result.pre_waves = readKey<std::uint64_t>(entry, "pre_waves");
    result.pre_duration = readKey<double>(entry, "pre_duration");
    result.amplitude = readKey<double>(entry, "amplitude");
    result.frequency = readKey<double>(entry, "frequency");
    return result;
}

std::vector<EisParametersFrequencyTableEntry> readSpectrum(const py::dict& table) {
    // Takes the spectrum item of the table dict and converts each element with
    // readFrequencyTableEntry through readEntries.
    return readEntries<EisParametersFrequencyTableEntry>(table["spectrum"], readFrequencyTableEntry);
}

// Registers the entry record with six fields and six property strings in the same order. The four
// timing strings get a leading newline so each property docstring starts its bullet list on a new
// line.
void defineFrequencyTableEntryClass(py::module_& m) {
    using Entry = EisParametersFrequencyTableEntry;
    defineRecordClass<Entry>(
        m, "EisParametersFrequencyTableEntry",
        std::make_tuple(field("frequency", &Entry::frequency), field("amplitude", &Entry::amplitude),
                        field("pre_duration", &Entry::pre_duration), field("pre_waves", &Entry::pre_waves),
                        field("meas_duration", &Entry::meas_duration),
                        field("meas_waves", &Entry::meas_waves)),
        kEntryDoc,
        {"corresponding AC frequency", "corresponding AC peak amplitude",
         "\n" VARNEL_EIS_PRE_DURATION_BULLETS, "\n" VARNEL_EIS_PRE_WAVES_BULLETS,
         "\n" VARNEL_EIS_MEAS_DURATION_BULLETS, "\n" VARNEL_EIS_MEAS_WAVES_BULLETS});
}

} // namespace varnel_py

namespace {

// Builds the table record from a dict in a fixed order: bias via readKey, the spectrum list via
// readSpectrum, then the drift correction via readDriftCorrection.
EisParametersFrequencyTable readTable(const py::dict& table) {
    EisParametersFrequencyTable record;
    record.bias = varnel_py::readKey<double>(table, "bias");
    record.spectrum = varnel_py::readSpectrum(table);
    record.drift_correction = varnel_py::readDriftCorrection(table);
    return record;
}

} // namespace

void init_eis_jobs_wrap(py::module_& m) {
    using G = EisParametersGenerate;
    using T = EisParametersFrequencyTable;
    // std::tuple_cat keeps this order: bias first, then the fields from generatedRangeFields<G>,
    // then measurement timing, amplitude and drift correction.
    const auto generateFields = std::tuple_cat(
        std::make_tuple(field("bias", &G::bias)), varnel_py::generatedRangeFields<G>(),
        std::make_tuple(field("meas_duration", &G::meas_duration), field("meas_waves", &G::meas_waves),
                        field("amplitude", &G::amplitude), field("drift_correction", &G::drift_correction)));
    // The whole spectrum vector is one field here, whereas the generated job spreads its settings
    // over separate fields.
    const auto tableFields = std::make_tuple(field("bias", &T::bias), field("spectrum", &T::spectrum),
                                             field("drift_correction", &T::drift_correction));

    using namespace varnel_py;
    // The parameter classes are defined from the same tuples the job classes receive below.
    defineAcParameterClass<EisGenerateJob>(m, "EisParametersGeneratePy", generateFields);
    defineAcParameterClass<EisFrequencyTableJob>(m, "EisParametersFrequencyTablePy", tableFields);

    // defineAcJob returns the class object so later calls can attach the parameters property and,
    // for the table job, extra constructors.
    auto generateJob = defineAcJob<EisGenerateJob>(m, "EisGenerateJob", generateFields, kGenerateDoc);
    defineParametersProperty(generateJob,
                             "object with the parameters that were passed to the constructor of type "
                             ":class:`varnel_link.meas.EisParametersGeneratePy`");

    defineFrequencyTableEntryClass(m);
    defineRecordClass<T>(m, "EisParametersFrequencyTable", tableFields, kTableRecordDoc,
                         {"DC bias for defining the operating point of the object",
                          "spectrum measurement settings", VARNEL_EIS_TABLE_DRIFT_PROPERTY});

    auto tableJob =
        defineAcJob<EisFrequencyTableJob>(m, "EisFrequencyTableJob", tableFields, kTableFieldsDoc);
    // Besides the field-based construction from defineAcJob, the table job can be built from a
    // parameter object or from a dict passed as table and converted by readTable.
    defineAcTableInit(tableJob, kTableObjectDoc);
    defineAcDictInit(tableJob, "table", &readTable, kTableDictDoc);
    defineParametersProperty(tableJob,
                             "object with the parameters that were passed to the constructor of type "
                             ":class:`varnel_link.meas.EisParametersFrequencyTablePy`");
}
