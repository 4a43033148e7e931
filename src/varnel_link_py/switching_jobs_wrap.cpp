// Switching a potentiostat on (with or without the workstation's checks) and off.

#include "control_job_wrap.h"

#include "varnel_link_json/jobs/control/jobs/switch_all_off/switch_all_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_off/switch_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on_quick/switch_on_quickjob.h"

namespace {

using namespace varnel_py;

// Shared by SwitchOnParameters and SwitchOnQuickParameters, so both records need these five
// members. The tuple order is the constructor's positional order and must match the py::arg list
// in defineSwitchOnJob.
template <class P> auto switchOnFields() {
    return std::make_tuple(field("potentiostat", &P::potentiostat), field("coupling", &P::coupling),
                           field("bias", &P::bias), field("voltage_range_index", &P::voltage_range_index),
                           field("compliance_range_index", &P::compliance_range_index));
}

// The shared text ends with the :param lines, so it has to come last. withModes appends it after
// each job's own introduction. It has 20 entries, because adjacent literals inside one entry join
// into a single line.
const std::vector<std::string> kModes{
    "If the potentiostat is switched on potentiostatically, all following primitives run potentiostatically.",
    "If it is switched on galvanostatically, all following primitives run galvanostatically; in a cyclic "
    "voltammetry the values passed, such as the reverse vertices, are then currents.",
    "Only a few methods need an explicit mode.",
    "",
    "With FRA_PROBE the potentiostat uses internal feedback and nothing but a frequency response analyser "
    "probe may be connected; the potentiostatic_polynomial of the MAIN potentiostat must then be set to the "
    "gain and offset of the external source or sink.",
    "",
    "Url examples:",
    "",
    "* XRC:1:EXT2:POT",
    "* MAIN:1:POT",
    "",
    "Urn example:",
    "",
    "* 354531:POT",
    "",
    ":param potentiostat: url or urn of the desired potentiostat",
    ":param coupling: coupling how the potentiostat is operated potentiostatically or galvanostatically",
    ":param bias: DC value",
    ":param voltage_range_index: voltage range as index with which to switch on",
    ":param compliance_range_index: compliance range as index with which to switch on"};

// Takes the lines by value and appends kModes. SwitchOnJob's five introductory lines give 25 in
// total, and the quick job's four give 24.
std::vector<std::string> withModes(std::vector<std::string> lines) {
    lines.insert(lines.end(), kModes.begin(), kModes.end());
    return lines;
}

// Each value is the literal text shown in the example, so strings carry their own quotes. The
// range indices use 0, the same as the Python defaults.
const std::vector<ExampleParameter> kSwitchOnExample{{"potentiostat", "\"MAIN:1:POT\""},
                                                     {"coupling", "\"POTENTIOSTATIC\""},
                                                     {"bias", "0.0"},
                                                     {"voltage_range_index", "0"},
                                                     {"compliance_range_index", "0"}};

// Returns the class so the caller can add the parameters property and, for SwitchOnJob only, the
// result accessor.
template <class Job> ControlJob<Job> defineSwitchOnJob(py::module_& m, const char* name, const char* doc) {
    using P = typename Job::Parameters;
    ControlJob<Job> cls(m, name);
    // Both range indices default to 0, so a call giving only potentiostat, coupling and bias
    // switches on with index 0 for each range.
    defineFieldsInit(cls, switchOnFields<P>(), doc, py::arg("potentiostat"), py::arg("coupling"),
                     py::arg("bias"), py::arg("voltage_range_index") = 0,
                     py::arg("compliance_range_index") = 0);
    // A copied class_ is a handle to the same Python type, so defs the caller adds land on the
    // registered class.
    return cls;
}

} // namespace

void init_switch_jobs_wrap(py::module_& m) {
    // Both switch-on parameter classes reuse switchOnFields, so they expose the same five
    // attribute names.
    defineParameterClass<SwitchOnJob::ParameterObject>(m, "SwitchOnParametersPy",
                                                       switchOnFields<SwitchOnParameters>());
    defineParameterClass<SwitchOnQuickJob::ParameterObject>(m, "SwitchOnQuickParametersPy",
                                                            switchOnFields<SwitchOnQuickParameters>());
    // The single field goes in directly here, whereas defineFieldsInit at the switch-off job
    // receives it wrapped in a one-element tuple.
    defineParameterClass<SwitchOffJob::ParameterObject>(
        m, "SwitchOffParametersPy", field("potentiostat", &SwitchOffParameters::potentiostat));

    auto switchOn = defineSwitchOnJob<SwitchOnJob>(
        m, "SwitchOnJob",
        jobDoc(withModes(
                   {"Switch on job with checks.", "",
                    "The KM3 checks whether the setpoint was set correctly and whether voltages and currents "
                    "lie within the range of the potentiostat, so switching on takes longer.",
                    "If the setpoint cannot be switched on correctly, the potentiostat is switched off again "
                    "at once.",
                    ""}),
               "switch_on", kSwitchOnExample));
    // The class name inside this doc must match the one given to defineParameterClass above;
    // nothing checks it.
    defineParametersProperty(switchOn, parametersDoc("control", "SwitchOnParametersPy"));
    defineJobResult(switchOn, R"(
    Get the result of the switch on.

    The object holds the applied bias, scaled with the polynomial configured with
    :class:`varnel_link.control.SetHardwareSettingsJob`, and the output voltage and current of the
    potentiostat without polynomials.

    :returns: object with the values
    )");

    // The quick job gets a parameters property but no result accessor, unlike SwitchOnJob.
    auto quick = defineSwitchOnJob<SwitchOnQuickJob>(
        m, "SwitchOnQuickJob",
        jobDoc(withModes(
                   {"Switch on quick job", "",
                    "The job does not check whether the potentiostat was switched on at the desired value; "
                    "the user decides how to go on.",
                    ""}),
               "switch_on_quick", kSwitchOnExample));
    defineParametersProperty(quick, parametersDoc("control", "SwitchOnQuickParametersPy"));

    ControlJob<SwitchOffJob> off(m, "SwitchOffJob");
    // The only py::arg has no default, so the potentiostat must always be given.
    defineFieldsInit(
        off, std::make_tuple(field("potentiostat", &SwitchOffParameters::potentiostat)),
        jobDoc({"Switch off job", "", ":param potentiostat: url or urn of the desired potentiostat"},
               "switch_off", {{"potentiostat", "\"MAIN:1:POT\""}}),
        py::arg("potentiostat"));
    defineParametersProperty(off, parametersDoc("control", "SwitchOffParametersPy"));

    // Switch all off has no parameter class and no parameters property. Its docstring gets an
    // example name but no example parameters.
    ControlJob<SwitchAllOffJob> allOff(m, "SwitchAllOffJob");
    defineParameterlessInit(allOff, jobDoc({"Switch all potentiostats off job"}, "switch_all_off"));
}
