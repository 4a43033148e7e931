// Jobs that read something back: device tree, adopted hardware settings, potentiostat and converter
// state, a hardware property, the clock and a single measured value. Results are copies.

#include "control_job_wrap.h"

#include "varnel_link_json/jobs/control/jobs/get_adc_state/get_adc_statejob.h"
#include "varnel_link_json/jobs/control/jobs/get_date_time/get_date_timejob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_info/get_hardware_infojob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_property/get_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_settings/get_hardware_settingsjob.h"
#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"
#include "varnel_link_json/jobs/control/jobs/measure_integral/measure_integraljob.h"

namespace {

using namespace varnel_py;

// Docstring lines with example potentiostat locators in URL and URN form; concat places them after
// the potentiostat-state job's description.
const std::vector<std::string> kPotentiostatLocators{
    "Url examples:", "", "* XRC:1:EXT2:POT", "* MAIN:1:POT", "", "Urn example:", "", "* 354531:POT", ""};

// `a` is taken by value, so a braced temporary is moved in, appended to and returned, and a named
// argument is never changed; the result keeps a's lines first, then b's.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A job without parameters that returns a value: an empty parameter class keeps `parameters` typed.
template <class Job>
ControlJob<Job> defineParameterlessQuery(py::module_& m, const char* parametersName, const char* name,
                                         const char* doc) {
    // The parameter class gets no fields and no init, so Python code cannot construct it; it
    // exists only as the distinct type that `parameters` returns.
    py::class_<typename Job::ParameterObject>(m, parametersName);
    ControlJob<Job> cls(m, name);
    defineParameterlessInit(cls, doc);
    // The docstring names the parameter class under the control submodule as text, so
    // parametersName must match the name registered above.
    defineParametersProperty(cls, parametersDoc("control", parametersName));
    return cls;
}

} // namespace

void init_get_hardware_info_job_wrap(py::module_& m) {
    auto cls = defineParameterlessQuery<GetHardwareInfoJob>(
        m, "GetHardwareInfoParametersPy", "GetHardwareInfoJob",
        jobDoc(
            {"GetHardwareInfoJob job", "",
             "This job queries the device tree of the KM3, which contains all signal paths and potentiostats "
             "that are available."},
            "get_hardware_info"));
    // The helper returns the py::class_ by value, but every copy refers to the same Python type,
    // so defineJobResult adds the result access to the registered class.
    defineJobResult(cls, R"(
    Get the queried device tree.

    :returns: object with the device tree
    )");
}

void init_get_potentiostat_state_job_wrap(py::module_& m) {
    // The list fields are converted through pybind11's stl support, so reading
    // active_current_range_indexes gives a new Python list; appending to it leaves the state
    // unchanged, and only assigning the whole attribute writes back.
    py::class_<PotentiostatState>(m, "PotentiostatState")
        .def(py::init<>())
        .def_readwrite("switched_on", &PotentiostatState::switched_on, "state whether the potentiostat is on")
        .def_readwrite("autocompensation_on", &PotentiostatState::autocompensation_on,
                       "state whether the autocompensation is on, usually true")
        .def_readwrite("bias", &PotentiostatState::bias, "DC value")
        .def_readwrite("coupling", &PotentiostatState::coupling,
                       "current feedback type, such as potentiostatic or galvanostatic")
        .def_readwrite("voltage_range_index", &PotentiostatState::voltage_range_index,
                       "voltage range as index")
        .def_readwrite("compliance_range_index", &PotentiostatState::compliance_range_index,
                       "compliance range as index")
        .def_readwrite("current_range_index", &PotentiostatState::current_range_index,
                       "current range as index")
        .def_readwrite("bandwidth_index", &PotentiostatState::bandwidth_index, "bandwidth range as index")
        .def_readwrite("current_range_integration_time", &PotentiostatState::current_range_integration_time,
                       "current range integration time for the ranging process")
        .def_readwrite("current_range_relaxation_time", &PotentiostatState::current_range_relaxation_time,
                       "current range relaxation time for the ranging process")
        .def_readwrite("active_current_range_indexes", &PotentiostatState::active_current_range_indexes,
                       "current ranges which are used for the measurement")
        .def_readwrite("active_bandwidth_indexes", &PotentiostatState::active_bandwidth_indexes,
                       "bandwidths which are used for the measurement");

    // The nested concat gives this order: the heading, a blank line and the description, then the
    // locator examples, then the :param line.
    auto cls = defineControlJob<GetPotentiostatStateJob>(
        m, "GetPotentiostatStateParametersPy", "GetPotentiostatStateJob",
        jobDoc(concat({"GetPotentiostatStateJob job", "",
                       "This job queries the status and information for a potentiostat.", ""},
                      concat(kPotentiostatLocators,
                             {":param potentiostat: url or urn of the desired potentiostat."})),
               "get_potentiostat_state", {{"potentiostat", "\"MAIN:1:POT\""}}),
        field("potentiostat", &GetPotentiostatStateParameters::potentiostat));
    // The result accessor is added to the class that defineControlJob returned, after the
    // parameter class and constructor exist.
    defineJobResult(cls, R"(
    Get the queried potentiostat state.

    :returns: object with the potentiostat state
    )");
}

void init_get_adc_state_job_wrap(py::module_& m) {
    // The adc field appears twice, here for the parameter class and again for the constructor;
    // both must name the same member so the attribute and the keyword stay in step.
    defineParameterClass<GetAdcStateJob::ParameterObject>(m, "GetAdcStateParametersPy",
                                                          field("adc", &GetAdcStateParameters::adc));
    // active_gain_indexes behaves like the potentiostat state's lists: reading it gives a copy, so
    // elements are changed by assigning a whole new list.
    py::class_<AdcStateInfo>(m, "AdcStateInfo")
        .def(py::init<>(), R"(
    Object which contains the state of the adc
)")
        .def_readwrite("active_gain_indexes", &AdcStateInfo::active_gain_indexes, R"(
    list of gain indexes active during measurements
)");
    // py::arg("adc") has no default, so callers must always pass the converter locator.
    ControlJob<GetAdcStateJob> cls(m, "GetAdcStateJob");
    defineFieldsInit(cls, std::make_tuple(field("adc", &GetAdcStateParameters::adc)),
                     jobDoc({"Get the state of the analog-to-digital converter job.", "",
                             ":param adc: locator of the ADC like \"KVA:1:KVA_U\""},
                            "get_adc_state", {{"adc", "\"KVA:1:KVA_U\""}}),
                     py::arg("adc"));
    // The name in this docstring must match the class registered at the top of this function.
    defineParametersProperty(cls, parametersDoc("control", "GetAdcStateParametersPy"));
    defineJobResult(cls, R"(
    Get the state of the analog-to-digital converter.

    :returns: object with the state
    )");
}

void init_get_hardware_settings_job_wrap(py::module_& m) {
    // Takes no parameters; the device reports the adopted sampling settings, and an "nc:"
    // potentiostat locator in the result marks an unavailable potentiostat.
    auto cls = defineParameterlessQuery<GetHardwareSettingsJob>(
        m, "GetHardwareSettingsParametersPy", "GetHardwareSettingsJob",
        jobDoc({"GetHardwareSettingsJob job", "",
                "This job queries the current signal path measurement settings.",
                "A potentiostat uri containing \"nc:\" (for instance \"nc:33000:POT\") means that the "
                "configured "
                "potentiostat is not connected or not available."},
               "get_hardware_settings"));
    defineJobResult(cls, R"(
    Get the queried hardware settings.

    :returns: object with the settings
    )");
}

void init_measure_integral_job_wrap(py::module_& m) {
    using P = MeasureIntegralParameters;
    // One tuple feeds both the parameter class and the constructor, so the attribute names come
    // from one place; the py::arg list below follows its order, channel then duration.
    const auto fields = std::make_tuple(field("channel", &P::channel), field("duration", &P::duration));
    defineParameterClass<MeasureIntegralJob::ParameterObject>(m, "MeasureIntegralParametersPy", fields);
    ControlJob<MeasureIntegralJob> cls(m, "MeasureIntegralJob");
    // duration defaults to 0.3, the same value as the docstring example, so
    // MeasureIntegralJob("MAIN:1:POT:I") measures with that duration.
    defineFieldsInit(
        cls, fields,
        jobDoc({"Measurement of a single value", "",
                "This job can be used to measure a single value from a path or source.", "",
                ":param channel: locator like \"MAIN:1:POT:U\", \"MAIN:1:POT:I\", or a dimension like "
                "\"voltage\" or \"current\"",
                ":param duration: duration of the measurement"},
               "measure_integral", {{"channel", "\"MAIN:1:POT:U\""}, {"duration", "0.3"}}),
        py::arg("channel"), py::arg("duration") = 0.3);
    defineJobResult(cls, R"(
    Get the queried value.

    :returns: the measured value
    )");
    // Here the parameters property comes after the result accessor; the two define different
    // attribute names, so their order does not change the class.
    defineParametersProperty(cls, parametersDoc("control", "MeasureIntegralParametersPy"));
}

void init_get_hardware_property_job_wrap(py::module_& m) {
    using P = GetHardwarePropertyParameters;
    // Both uri and key are required keywords below, since neither py::arg has a default.
    const auto fields = std::make_tuple(field("uri", &P::uri), field("key", &P::key));
    // The shared tuple again keeps the parameter attributes and the constructor keywords
    // identical.
    defineParameterClass<GetHardwarePropertyJob::ParameterObject>(m, "GetHardwarePropertyParametersPy",
                                                                  fields);
    ControlJob<GetHardwarePropertyJob> cls(m, "GetHardwarePropertyJob");
    defineFieldsInit(cls, fields,
                     jobDoc({"Get hardware property job", "",
                             "For getting a hardware property on a device like SWX or DXP channels.", "",
                             ":param uri: URI of the hardware device, e.g., DXP:1",
                             ":param key: Property key to get, e.g., \"DIGITAL_OUT\""},
                            "get_hardware_property", {{"uri", "\"DXP:1\""}, {"key", "\"DIGITAL_OUT\""}}),
                     py::arg("uri"), py::arg("key"));
    defineJobResult(cls, R"(
    Get the queried value.

    :returns: the measured value
    )");
    defineParametersProperty(cls, parametersDoc("control", "GetHardwarePropertyParametersPy"));
}

void init_get_date_time_job_wrap(py::module_& m) {
    // A parameterless query like the hardware info one; the docstring below describes the result
    // as an ISO 8601 date-time string.
    auto cls = defineParameterlessQuery<GetDateTimeJob>(
        m, "GetDateTimeParametersPy", "GetDateTimeJob",
        jobDoc({"GetDateTimeJob job", "", "Queries the current date and time from the device."},
               "get_date_time"));
    defineJobResult(cls, R"(
    Get the queried date and time.

    :returns: string with the date and time in ISO 8601 format (e.g., "2025-01-01T00:00:00", YYYY-MM-DDTHH:MM:SS)
    )");
}
