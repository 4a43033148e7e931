/*
 * Registers the WaveJob and WaveFileJob measurement classes plus one parameter class each, all
 * built from two shared templates. The two jobs are DcMeasurementJob instantiations that differ in
 * their parameter record and job name: WaveJob carries the values list itself, WaveFileJob a
 * resource_id naming an uploaded file. defineWaveParameters exposes the record fields of a job's
 * ParameterObject as properties. defineWaveJob builds the record from the constructor arguments
 * and hands it, with meta data and stop conditions, to the job. init_wave_jobs_wrap registers the
 * parameter classes before the job classes.
 */
#include "dc_docs.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/dc/jobs/wavefilejob.h"
#include "varnel_link_json/jobs/dc/jobs/wavejob.h"

#include <cstdint>
#include <string>
#include <vector>

using WaveJob = DcMeasurementJob<WaveParameters, &JobNames::WAVE_JOB_NAME>;
using WaveFileJob = DcMeasurementJob<WaveFileParameters, &JobNames::WAVE_FILE_JOB_NAME>;

namespace {

using varnel_py::field;

// Raw strings and the dc_docs.h macros are joined by adjacent string literal concatenation, so the
// macros must expand to string literals; the example keys follow the constructor argument order.
constexpr const char* kWaveDoc = R"(
    Wave job

    Can be potentiostatic or galvanostatic.
    The wave job can be used to output arbitrary values of current or voltage which are faster.
    Current and voltage cannot be mixed. For slow processes, ramp and poga should be used instead of wave.

    :param output_data_rate: rate at which data is output which was measured (internal oversampled)
    :param value_rate: rate at which current or voltage values are output
    :param repetitions: number of times the values are output consecutively (1 = pattern output once)
    :param current_range: selection of the current range that matches the object as the maximum absolute current
    :param values: current or voltage values list which are output with value_rate frequency
    :param bias: constant offset which is added to every entry of values, defaults to 0.0
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD("wave") R"(                "output_data_rate": 1000.0,
                "value_rate": 100.0,
                "repetitions": 1,
                "current_range": 0.01,
                "values": [0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0, -0.5, 0.0],
                "bias": 0.0
)" VARNEL_DC_EXAMPLE_TAIL("wave-job-uuid-example");

// Differs from kWaveDoc by the paragraph on uploaded files and by resource_id taking the place of
// values in both the parameter list and the example.
constexpr const char* kWaveFileDoc = R"(
    WaveFile job

    Can be potentiostatic or galvanostatic.
    The wave job can be used to output arbitrary values of current or voltage which are faster.
    Current and voltage cannot be mixed. For slow processes, ramp and poga should be used instead of wave.

    This job variant uses a previously uploaded file with current or voltage values, which can be used for large waveforms.

    :param output_data_rate: rate at which data is output which was measured (internal oversampled)
    :param value_rate: rate at which current or voltage values are output
    :param repetitions: number of times the values in the file are output consecutively (1 = file output once)
    :param current_range: selection of the current range that matches the object as the maximum absolute current
    :param resource_id: resource id of (previously uploaded) file with current or voltage values which are output with value_rate frequency
    :param bias: constant offset which is added to every value of the file, defaults to 0.0
)" VARNEL_DC_TRAILING_PARAMS VARNEL_DC_EXAMPLE_HEAD(
    "wave_file") R"(                "output_data_rate": 1000.0,
                "value_rate": 1000.0,
                "repetitions": 1,
                "current_range": 0.001,
                "resource_id": "triangular-wave-resource-uuid",
                "bias": 0.0
)" VARNEL_DC_EXAMPLE_TAIL("wave-file-job-uuid-example");

// Both wave techniques differ from the plain pattern by the default of `bias`, the last record field.
template <class Job, class Values>
void defineWaveJob(py::module_& m, const char* jobName, const char* valuesName, const char* doc,
                   const char* parametersDoc) {
    using P = typename Job::Parameters;
    // Naming AbstractMeasurementJob as base lets Python treat these jobs as abstract measurement
    // jobs; pybind11 requires that base to be registered already when this line runs.
    py::class_<Job, AbstractMeasurementJob> cls(m, jobName);
    cls.def(
        py::init([](double output_data_rate, double value_rate, std::uint64_t repetitions,
                    double current_range, Values values, double bias, const py::dict& metaData,
                    StopConditionList stopConditions) {
            // Aggregate initialisation must follow P's member order: output_data_rate, value_rate,
            // repetitions, current_range, values or resource_id, then bias; for WaveJob(1000.0,
            // 100.0, 1, 0.01, [0.0, 0.5]) the record gets bias 0.0.
            const P record{output_data_rate, value_rate, repetitions, current_range, std::move(values), bias};
            // The factory returns a unique_ptr, which pybind11 takes over as the default holder;
            // the meta_data dict is converted by toMetaData and the stop condition list is moved
            // in.
            return std::make_unique<Job>(record, varnel_py::toMetaData(metaData), std::move(stopConditions));
        }),
        py::arg("output_data_rate"), py::arg("value_rate"), py::arg("repetitions"), py::arg("current_range"),
        py::arg(valuesName), py::arg("bias") = 0.0, py::arg("meta_data") = py::dict(),
        py::arg("stop_conditions") = py::list(), doc);
    varnel_py::defineParametersProperty(cls, parametersDoc);
}

// valuesField is the one field that differs between the techniques, so it is passed in and placed
// between current_range and bias, keeping the property order of the record.
template <class Job> void defineWaveParameters(py::module_& m, const char* name, auto valuesField) {
    using P = typename Job::Parameters;
    // Only properties are added to this class here; this file defines no constructor for it.
    py::class_<typename Job::ParameterObject> cls(m, name);
    varnel_py::defineProperties(cls, {}, field("output_data_rate", &P::output_data_rate),
                                field("value_rate", &P::value_rate), field("repetitions", &P::repetitions),
                                field("current_range", &P::current_range), valuesField,
                                field("bias", &P::bias));
}

} // namespace

void init_wave_jobs_wrap(py::module_& m) {
    // The parameter classes come first so that pybind11 already knows their types when the job
    // classes and their parameters properties are defined.
    defineWaveParameters<WaveJob>(m, "WaveParametersPy", field("values", &WaveParameters::values));
    defineWaveParameters<WaveFileJob>(m, "WaveFileParametersPy",
                                      field("resource_id", &WaveFileParameters::resource_id));
    // The Values template argument fixes the Python type accepted for the technique-specific
    // argument: a list of floats for WaveJob, a string for WaveFileJob.
    defineWaveJob<WaveJob, std::vector<double>>(
        m, "WaveJob", "values", kWaveDoc,
        "object with the parameters that were passed to the constructor "
        "of type :class:`varnel_link.meas.WaveParametersPy`");
    defineWaveJob<WaveFileJob, std::string>(
        m, "WaveFileJob", "resource_id", kWaveFileDoc,
        "object with the parameters that were passed to the constructor of "
        "type :class:`varnel_link.meas.WaveFileParametersPy`");
}
