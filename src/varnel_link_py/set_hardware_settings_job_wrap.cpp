// SetHardwareSettingsJob: the sampling configuration sent to the workstation, built from its parameter
// object, from the three record lists, from the lists with output potentiostats as locator texts, or from
// a UserHardwareSettings. Everything is copied; polynomials must be finite.

#include "control_job_wrap.h"
#include "record_list_views.h"

#include "varnel_link_json/jobs/control/hardware_settings/userhardwaresettings.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"

namespace {

using namespace varnel_py;
using Object = SetHardwareSettingsJob::ParameterObject;

// Checks every coefficient of the channel polynomials and of both output polynomials; impedance
// configurations carry no polynomial. Returns its argument so it can wrap the constructor argument
// inline.
const SetHardwareSettingsParameters& checked(const SetHardwareSettingsParameters& parameters) {
    for (const Channel& channel : parameters.channels)
        requireFinite(channel.polynomial, "polynomial");
    for (const PotentiostatConfiguration& output : parameters.output_potentiostats) {
        requireFinite(output.potentiostatic_polynomial, "potentiostatic_polynomial");
        requireFinite(output.galvanostatic_polynomial, "galvanostatic_polynomial");
    }
    return parameters;
}

// All four constructors below go through here, so each of them applies the same polynomial check.
std::unique_ptr<SetHardwareSettingsJob> makeJob(const SetHardwareSettingsParameters& parameters) {
    return std::make_unique<SetHardwareSettingsJob>(checked(parameters), JobOptions{});
}

// Detaches the views of all three lists and leaves them empty, ahead of a whole-record assignment
// that refills them.
void retireAll(SetHardwareSettingsParameters& parameters) {
    retireViews(parameters.channels, false);
    retireViews(parameters.impedance_configurations, false);
    retireViews(parameters.output_potentiostats, false);
}

template <class T>
void defineCheckedList(py::class_<Object>& cls, const char* name,
                       std::vector<T> SetHardwareSettingsParameters::*member) {
    cls.def_property(
        name, [member](py::object self) { return readViews(self, self.cast<Object&>().*member); },
        [member](Object& self, std::vector<T> values) {
            // The check runs on a scratch record before assignList, so the stored list and its
            // views change only after the values pass; values is copied here because it is moved
            // into the list afterwards.
            SetHardwareSettingsParameters probe;
            probe.*member = values;
            checked(probe);
            assignList(self.*member, std::move(values));
        });
}

// Opening docstring lines; withIntro puts them in front of each constructor's own parameter lines.
const std::vector<std::string> kIntro{
    "Set hardware settings for sampling job.",
    "",
    "Only the necessary channels should be measured, not simply all of them.",
    "As the sampling rate decreases slightly with each channel, less averaging can be performed.",
    "It is recommended to use this class together with the class "
    ":class:`varnel_link.HardwareSettingsHelper`.",
    ""};

std::vector<std::string> withIntro(const std::vector<std::string>& lines) {
    std::vector<std::string> all = kIntro;
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

// Parameter lines shared by the two list-based constructors.
const std::vector<std::string> kListParams{
    ":param channels: the channels to be measured. Sequential and parallel channels together, they are split "
    "automatically.",
    ":param impedance_configurations: the impedance configurations of parallel sampled channels, the first "
    "divided by the second. Each may carry an optional impedance_name; left empty the KM3 names the "
    "impedance "
    "\"numerator/denominator\".",
    ":param output_potentiostats: the potentiostat on which the measurement is output."};

} // namespace

void init_set_hardware_settings_job_wrap(py::module_& m) {
    py::class_<Object> parameters(m, "SetHardwareSettingsParametersPy");
    defineCheckedList(parameters, "channels", &SetHardwareSettingsParameters::channels);
    defineCheckedList(parameters, "impedance_configurations",
                      &SetHardwareSettingsParameters::impedance_configurations);
    defineCheckedList(parameters, "output_potentiostats",
                      &SetHardwareSettingsParameters::output_potentiostats);

    // Sample JSON texts for the docstring example of the settings-object constructor, one for each
    // list, paired with the list's name in jobDoc below.
    const std::string outputs = std::string("[\n    {\n        \"uri\": \"MAIN:1:POT\",\n") +
                                "        \"potentiostatic_polynomial\": [0E0, 1E0],\n" +
                                "        \"galvanostatic_polynomial\": [0E0, 1E0]\n    }\n]";
    const std::string channels =
        std::string("[\n    {\n        \"uri\": \"MAIN:1:POT:U~KVA:1:KVA_U\",\n        \"dimension\": "
                    "\"voltage\",\n") +
        "        \"unit\": \"V\",\n        \"polynomial\": [0E0, 1E0]\n    },\n" +
        "    {\n        \"uri\": \"MAIN:1:POT:I~KVA:1:KVA_I\",\n        \"dimension\": \"current\",\n" +
        "        \"unit\": \"A\",\n        \"polynomial\": [0E0, 1E0]\n    }\n]";
    const std::string impedances =
        std::string("[\n    {\n        \"numerator\": \"MAIN:1:POT:U~KVA:1:KVA_U\",\n") +
        "        \"denominator\": \"MAIN:1:POT:I~KVA:1:KVA_I\",\n" +
        "        \"impedance_name\": \"Main cell\"\n    }\n]";

    ControlJob<SetHardwareSettingsJob> cls(m, "SetHardwareSettingsJob");
    // pybind11 tries the four overloads in registration order. An empty output_potentiostats list
    // already matches the record-list overload, which yields the same empty outputs as the
    // locator-text overload would.
    cls.def(py::init([](const Object& settings) { return makeJob(settings); }), py::arg("settings"),
            jobDoc(withIntro({":param settings: object with the settings"}), "set_hardware_settings",
                   {{"output_potentiostats", outputs},
                    {"channels", channels},
                    {"impedance_configurations", impedances}}));
    // One docstring, shared by both list overloads because their keywords are identical.
    const char* listsDoc = jobDoc(withIntro(kListParams));
    cls.def(py::init([](std::vector<Channel> channels, std::vector<ImpedanceConfiguration> impedances,
                        std::vector<PotentiostatConfiguration> outputs) {
                return makeJob({std::move(channels), std::move(impedances), std::move(outputs)});
            }),
            py::arg("channels"), py::arg("impedance_configurations"), py::arg("output_potentiostats"),
            listsDoc);
    cls.def(py::init([](std::vector<Channel> channels, std::vector<ImpedanceConfiguration> impedances,
                        const std::vector<std::string>& outputUris) {
                std::vector<PotentiostatConfiguration> outputs;
                // Each locator text becomes an output with both polynomials left empty.
                for (const std::string& uri : outputUris)
                    outputs.push_back(PotentiostatConfiguration{uri, {}, {}});
                return makeJob({std::move(channels), std::move(impedances), std::move(outputs)});
            }),
            py::arg("channels"), py::arg("impedance_configurations"), py::arg("output_potentiostats"),
            listsDoc);
    cls.def(
        py::init([](const UserHardwareSettings& config) {
            // The three lists are copied out of config, so later changes to config do not reach
            // the job.
            return makeJob({config.channels, config.impedance_configurations, config.output_potentiostats});
        }),
        py::arg("config"),
        jobDoc({"Set hardware settings for sampling job.", "",
                "The :class:`varnel_link.HardwareSettingsHelper` class returns a "
                ":class:`varnel_link.UserHardwareSettings` object, which can be passed to this class.",
                "", ":param config: object with the settings"}));
    // Assigning replaces the three lists: views read from the old ones are detached first.
    cls.def_property(
        "parameters",
        [](SetHardwareSettingsJob& job) -> Object& {
            // reference_internal ties the returned object to the job, so edits through it,
            // including the checked list setters, change the job itself.
            return ParameterAccess<SetHardwareSettingsJob>::of(job);
        },
        [](SetHardwareSettingsJob& job, const Object& value) {
            // The new value is checked before anything changes, so a rejected value leaves the
            // stored lists and their views as they were.
            checked(value);
            Object& target = ParameterAccess<SetHardwareSettingsJob>::of(job);
            // Needed for job.parameters = job.parameters once views exist: retiring would empty
            // the target, which is also the value, and copying it back would leave all three lists
            // empty.
            if (&target == &value)
                return;
            // Retire before the copy: the record assignment replaces the vectors' storage, and
            // views read earlier would otherwise point at freed elements.
            retireAll(target);
            target = value;
        },
        py::return_value_policy::reference_internal,
        parametersDoc("control", "SetHardwareSettingsParametersPy"));
}
