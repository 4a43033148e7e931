// Jobs that change how a potentiostat or converter measures (current ranges, gains, voltage range, bias,
// cable capacitance) and the beep and sleep jobs. None returns a value.

#include "control_job_wrap.h"

#include "varnel_link_json/jobs/control/jobs/beep/beepjob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_current_ranges/set_active_current_rangesjob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_gains/set_active_gainsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_bias/set_biasjob.h"
#include "varnel_link_json/jobs/control/jobs/set_cable_options/set_cable_optionsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_voltage_range/set_voltage_rangejob.h"
#include "varnel_link_json/jobs/control/jobs/sleep/sleepjob.h"

namespace {

using namespace varnel_py;

// A shared docstring line for every job here that is addressed to a potentiostat.
constexpr const char* kPotentiostatParam = ":param potentiostat: url or urn of the desired potentiostat";

// A job over a locator and a list of indexes, which defaults to empty (all the hardware offers).
template <class Job, class P>
void defineIndexesJob(py::module_& m, const char* parametersName, const char* name, const char* locator,
                      std::string P::*locatorMember, const char* doc) {
    // One tuple drives both the parameter class and the constructor, so their attribute names and
    // argument order always agree: the locator first, then indexes.
    const auto fields = std::make_tuple(field(locator, locatorMember), field("indexes", &P::indexes));
    // Registers the Python parameter class, with attributes built from the same two fields.
    defineParameterClass<typename Job::ParameterObject>(m, parametersName, fields);
    // The job class object. It receives the constructor and the parameters property below.
    ControlJob<Job> cls(m, name);
    // The py::arg list must follow the order of fields. indexes defaults to an empty vector, which
    // the docstrings describe as every range or gain the hardware offers.
    defineFieldsInit(cls, fields, doc, py::arg(locator), py::arg("indexes") = std::vector<std::uint64_t>{});
    // The parameters property docstring is built from the module section name and the parameter
    // class name.
    defineParametersProperty(cls, parametersDoc("control", parametersName));
}

} // namespace

// Current ranges are addressed by a potentiostat and gains (below) by an adc. Both share
// defineIndexesJob and differ only in the locator name and member.
void init_set_active_current_ranges_job_wrap(py::module_& m) {
    // Job is given explicitly, and P is deduced from the member pointer to
    // SetActiveCurrentRangesParameters::potentiostat. The example values passed to jobDoc are JSON
    // text: the locator carries its own escaped quotes, while numbers and lists do not.
    defineIndexesJob<SetActiveCurrentRangesJob>(
        m, "SetActiveCurrentRangesParametersPy", "SetActiveCurrentRangesJob", "potentiostat",
        &SetActiveCurrentRangesParameters::potentiostat,
        jobDoc({"Set active current ranges job", "", kPotentiostatParam,
                ":param indexes: shunt indexes that may be used for the measurement. An empty list for all "
                "current "
                "ranges available in the hardware."},
               "set_active_current_ranges", {{"potentiostat", "\"MAIN:1:POT\""}, {"indexes", "[]"}}));
}

// Voltage range, bias and cable options each take a potentiostat plus one value, so they go
// straight through defineControlJob instead of defineIndexesJob.
void init_set_voltage_range_job_wrap(py::module_& m) {
    using P = SetVoltageRangeParameters;
    // The fields come after the docstring, in the order potentiostat, index. Unlike
    // defineIndexesJob, this file sets no argument default for them.
    defineControlJob<SetVoltageRangeJob>(
        m, "SetVoltageRangeParametersPy", "SetVoltageRangeJob",
        jobDoc({"Set voltage range job", "", "This job can only be performed when the potentiostat",
                "is switched off.",
                "The voltage range index is generally set with :class:`varnel_link.control.SwitchOnJob`. "
                "This job "
                "serves when the potentiostat cannot be switched on beforehand, for example to measure OCV.",
                "", kPotentiostatParam,
                ":param index: voltage range index to use, where 0 corresponds to the smallest available "
                "voltage "
                "range"},
               "set_voltage_range", {{"potentiostat", "\"MAIN:1:POT\""}, {"index", "0"}}),
        field("potentiostat", &P::potentiostat), field("index", &P::index));
}

// Same shape as the current ranges job, but with the locator named adc.
void init_set_active_gains_job_wrap(py::module_& m) {
    // P is deduced from SetActiveGainsParameters::adc.
    defineIndexesJob<SetActiveGainsJob>(
        m, "SetActiveGainsParametersPy", "SetActiveGainsJob", "adc", &SetActiveGainsParameters::adc,
        jobDoc(
            {"Set active gains job", "", ":param adc: url or urn of the desired adc",
             ":param indexes: gain indexes that may be used for the measurement. An empty list for all gain "
             "indexes available in the hardware."},
            "set_active_gains", {{"adc", "\"MAIN:1:ADC\""}, {"indexes", "[]"}}));
}

// The docstring states the bias unit as V or A depending on the potentiostat mode. The binding
// itself passes the value through unchanged.
void init_set_bias_job_wrap(py::module_& m) {
    using P = SetBiasParameters;
    // Two fields: the potentiostat locator and the bias value.
    defineControlJob<SetBiasJob>(
        m, "SetBiasParametersPy", "SetBiasJob",
        jobDoc({"Set bias job", "", "Only the bias is set and possibly ranged.",
                "Current or voltage are only measured internally for the ranging.", "", kPotentiostatParam,
                ":param bias: value in V or A depending on mode"},
               "set_bias", {{"potentiostat", "\"MAIN:1:POT\""}, {"bias", "1.5"}}),
        field("potentiostat", &P::potentiostat), field("bias", &P::bias));
}

// The capacitance is in farads. The docstring gives 105e-12 for a 1 m cable at 105 pF per metre,
// which is also the example value.
void init_set_cable_options_job_wrap(py::module_& m) {
    using P = SetCableOptionsParameters;
    // The Python attribute name matches the native member name additional_ce_capacitance.
    defineControlJob<SetCableOptionsJob>(
        m, "SetCableOptionsParametersPy", "SetCableOptionsJob",
        jobDoc({"Set cable options job", "",
                "Sets additional cable options, like the additional CE capacitance (shunt capacitance).", "",
                kPotentiostatParam,
                ":param additional_ce_capacitance: additional capacitance of the CE cable in Farad. The "
                "RuR-Irori has "
                "105 pF per meter of cable length, so 105e-12 for the standard 1 m cable."},
               "set_cable_options",
               {{"potentiostat", "\"MAIN:1:POT\""}, {"additional_ce_capacitance", "105e-12"}}),
        field("potentiostat", &P::potentiostat),
        field("additional_ce_capacitance", &P::additional_ce_capacitance));
}

// Registers both jobs from one entry point, so one call adds BeepJob and SleepJob to the module.
void init_beep_sleep_job_wrap(py::module_& m) {
    // Beep takes frequency and duration. The example uses 1000.0 and 0.5.
    defineControlJob<BeepJob>(m, "BeepParametersPy", "BeepJob",
                              jobDoc({"Beep job", "", ":param frequency: frequency of the beep",
                                      ":param duration: duration of the beep"},
                                     "beep", {{"frequency", "1000.0"}, {"duration", "0.5"}}),
                              field("frequency", &BeepParameters::frequency),
                              field("duration", &BeepParameters::duration));
    // Sleep has a single field, duration in seconds.
    defineControlJob<SleepJob>(m, "SleepParametersPy", "SleepJob",
                               jobDoc({"Sleep job", "", ":param duration: duration of the sleep in seconds"},
                                      "sleep", {{"duration", "2.0"}}),
                               field("duration", &SleepParameters::duration));
}
