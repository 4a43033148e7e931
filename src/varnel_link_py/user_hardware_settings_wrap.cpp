// UserHardwareSettings (a sampling configuration a script composes) and the static builders of
// HardwareSettingsHelper. Operations that change a list's storage detach earlier element views first.

#include "classconstant.h"
#include "control_job_wrap.h"
#include "record_list_views.h"
#include "registrations.h"

#include "varnel_link_json/jobs/control/hardware_settings/hardwaresettingshelper.h"
#include "varnel_link_json/jobs/control/hardware_settings/userhardwaresettings.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace {

using varnel_py::addConstant;
using varnel_py::defineListProperty;
using varnel_py::jobDoc;
using varnel_py::retireViews;

// Detaches the element views of all three lists at once. The add_sync_* bindings call it before
// entering the native add methods, so no view of any list can outlive a reallocation those methods
// cause.
void retireAll(UserHardwareSettings& settings) {
    retireViews(settings.channels, true);
    retireViews(settings.impedance_configurations, true);
    retireViews(settings.output_potentiostats, true);
}

// The three :param lines are kept as separate constants and joined into the constructor docstring
// by jobDoc below.
constexpr const char* kChannelsParam =
    ":param channels: the channels to be measured during the measurement. asynchron and synchron channels "
    "together these are automatically split.";
constexpr const char* kImpedancesParam =
    ":param impedance_configurations: configuration of the channels to be divided, for example for impedance "
    "measurements. The first channel is divided by the second.";
constexpr const char* kOutputsParam =
    ":param output_potentiostats: potentiostat on which the measurement is output.";

} // namespace

// Registers UserHardwareSettings first and then HardwareSettingsHelper. Each binding that changes
// a list detaches that list's views before changing it.
void init_user_hardware_settings_wrap(py::module_& m) {
    // The empty entry sits between the summary line and the :param lines.
    const char* initDoc =
        jobDoc({"Class which contains the information about the sampling configuration to be set", "",
                kChannelsParam, kImpedancesParam, kOutputsParam});
    py::class_<UserHardwareSettings> settings(m, "UserHardwareSettings");
    // The constructor takes the three lists by value. pybind11 has already converted the Python
    // sequences into these vectors, and they are then moved, not copied, into the native object.
    settings.def(
        py::init([](std::vector<Channel> channels, std::vector<ImpedanceConfiguration> impedances,
                    std::vector<PotentiostatConfiguration> outputs) {
            return UserHardwareSettings(std::move(channels), std::move(impedances), std::move(outputs));
        }),
        py::arg("channels"), py::arg("impedance_configurations"), py::arg("output_potentiostats"), initDoc);
    // According to the add_channel docstring, appending to the list returned by this property
    // leaves the settings unchanged. Channel additions must therefore go through add_channel or
    // the add_sync_* methods.
    defineListProperty(settings, "channels", &UserHardwareSettings::channels,
                       "The channels to be measured during the measurement. asynchron and synchron channels "
                       "together these are automatically split.");
    defineListProperty(
        settings, "impedance_configurations", &UserHardwareSettings::impedance_configurations,
        "Configuration of the channels to be divided, for example for impedance measurements.");
    defineListProperty(settings, "output_potentiostats", &UserHardwareSettings::output_potentiostats,
                       "Configuration of the output potentiostats to which the measurement methods are to be "
                       "output.");
    // Every mutating method detaches views before the native change. Doing it afterwards would
    // leave views pointing at storage that may already have moved.
    settings
        .def(
            "add_sync_current_channel",
            [](UserHardwareSettings& self, const std::vector<Kva4Connection>& connections) {
                // The native add methods may change more than the channels list, so all three
                // lists are detached, not just one.
                retireAll(self);
                self.addSyncCurrentChannel(connections);
            },
            py::arg("connections"), R"(
    Adding a synchronous current channel to the configuration.

    With the added channels, an impedance is calculated with the main voltage channel.

    :param connections: synchronous channels
    )")
        .def(
            "add_sync_voltage_channel",
            [](UserHardwareSettings& self, const std::vector<Kva4Connection>& connections) {
                retireAll(self);
                self.addSyncVoltageChannel(connections);
            },
            py::arg("connections"), R"(
    Adding a synchronous voltage channel to the configuration.

    With the added channels, an impedance is calculated with the main current channel.

    :param connections: synchronous channels
    )")
        .def(
            "add_channel",
            [](UserHardwareSettings& self, const Channel& channel) {
                // push_back can reallocate the vector and invalidate every reference into it.
                // Views of channels are therefore detached first. The channel argument is copied
                // into the list.
                retireViews(self.channels, true);
                self.channels.push_back(channel);
            },
            py::arg("channel"), R"(
    Adding a channel to the configuration.

    The KM3 classifies the channel as synchronous or asynchronous by the capabilities of the hardware.
    In Python this appends directly to the internal channels list; use it instead of
    ``config.channels.append(...)``, which does not work due to copy semantics.

    :param channel: channel to add
    )")
        .def(
            "remove_duplicates_from_channels",
            [](UserHardwareSettings& self) {
                // Removing duplicates erases elements and shifts the ones after them, so earlier
                // views of channels could refer to the wrong element or past the end.
                retireViews(self.channels, true);
                self.removeDuplicatesFromChannels();
            },
            R"(
    Removal of duplicates from the channels.
    )");

    using H = HardwareSettingsHelper;
    using Connections = std::vector<Kva4Connection>;
    using Impedances = std::vector<Kva4ImpedanceConfiguration>;
    // No constructor is bound, so calling HardwareSettingsHelper() from Python raises TypeError.
    // The class serves only as a namespace for its constants and static builders.
    py::class_<H> helper(m, "HardwareSettingsHelper");
    // Each constant is published under the same name as its native member.
    addConstant(helper, "CHANNELS", H::CHANNELS);
    addConstant(helper, "IMPEDANCE_CONFIGURATIONS", H::IMPEDANCE_CONFIGURATIONS);
    addConstant(helper, "OUTPUT_POTENTIOSTATS", H::OUTPUT_POTENTIOSTATS);
    addConstant(helper, "MAIN_POT", H::MAIN_POT);
    addConstant(helper, "KVA_U", H::KVA_U);
    addConstant(helper, "KVA_I", H::KVA_I);
    addConstant(helper, "SEPARATOR", H::SEPARATOR);
    addConstant(helper, "MAIN_POT_U_KVA_U", H::MAIN_POT_U_KVA_U);
    addConstant(helper, "MAIN_POT_I_KVA_I", H::MAIN_POT_I_KVA_I);

    // These fragments are assembled into the docstrings below. The builders for a single
    // potentiostat prepend "For the main potentiostat " or "For the potentiostat " to base, and
    // the KVA4 builders use base on its own.
    const std::string base =
        "the voltage (U) and current (I) channel of the potentiostat are measured and the "
        "impedance is calculated from the two channels.";
    const std::string serialParam = ":param pot_serial_number: serialnumber of the potentiostat as a string";
    const std::string slotParam =
        ":param pot_connection: slot of the potentiostat on the XRC card with card index and slot number";
    const std::string connectionsParam =
        ":param connections: list with KVA4 connections with card index and connector number";
    const std::string impedanceConnectionsParam =
        ":param connections: list of Kva4ImpedanceConfiguration objects whose numerator and denominator are "
        "Kva4Connection objects with card index and connector number";
    const std::string returns = ":returns: object with the settings";
    const std::string voltage =
        "In addition an impedance is calculated between each KVA4 channel and the current "
        "channel of the potentiostat.";
    const std::string current = "In addition an impedance is calculated between each KVA4 channel, taken as "
                                "current, and the voltage channel of the potentiostat.";
    const std::string between = "In addition an impedance is calculated between two KVA4 channels.";
    const std::string mainKva4 =
        "Get the default configuration for the main potentiostat with KVA4 channels.";
    const std::string serialKva4 =
        "Get the default configuration for a potentiostat with a specific serialnumber and KVA4 channels.";
    const std::string mainImpedance =
        "Get the default configuration for the main potentiostat with impedance between KVA4 channels.";

    // Builders that share a Python name are overloads that pybind11 tries in the order they were
    // registered. For example, get_config_for_potentiostat("1234") converts to the std::string
    // overload first and matches it. A PotConnection argument fails that conversion and falls
    // through to the second overload. Each overload_cast selects the native overload by its exact
    // parameter list.
    helper
        .def_static(
            "get_config_for_main_potentiostat", &H::getConfigForMainPotentiostat,
            jobDoc({"Get the default configuration", "", "For the main potentiostat " + base, returns}))
        .def_static("get_config_for_potentiostat",
                    py::overload_cast<const std::string&>(&H::getConfigForPotentiostat),
                    py::arg("pot_serial_number"),
                    jobDoc({"Get the default configuration for a potentiostat with a specific serialnumber.",
                            "", "For the potentiostat " + base, serialParam, returns}))
        .def_static("get_config_for_potentiostat",
                    py::overload_cast<const PotConnection&>(&H::getConfigForPotentiostat),
                    py::arg("pot_connection"),
                    jobDoc({"Get the default configuration for a potentiostat at a specific XRC slot.", "",
                            "For the potentiostat " + base, slotParam, returns}))
        .def_static("get_config_for_main_with_sync_voltage_channel",
                    &H::getConfigForMainWithSyncVoltageChannel, py::arg("connections"),
                    jobDoc({mainKva4, "", base, voltage, connectionsParam, returns}))
        .def_static("get_config_for_potentiostat_with_sync_voltage_channel",
                    py::overload_cast<const std::string&, const Connections&>(
                        &H::getConfigForPotentiostatWithSyncVoltageChannel),
                    py::arg("pot_serial_number"), py::arg("connections"),
                    jobDoc({serialKva4, "", base, voltage, serialParam, connectionsParam, returns}))
        .def_static("get_config_for_potentiostat_with_sync_voltage_channel",
                    py::overload_cast<const PotConnection&, const Connections&>(
                        &H::getConfigForPotentiostatWithSyncVoltageChannel),
                    py::arg("pot_connection"), py::arg("connections"),
                    jobDoc({serialKva4, "", base, voltage, slotParam, connectionsParam, returns}))
        .def_static("get_config_for_main_with_sync_current_channel",
                    &H::getConfigForMainWithSyncCurrentChannel, py::arg("connections"),
                    jobDoc({mainKva4, "", base, current, connectionsParam, returns}))
        .def_static("get_config_for_potentiostat_with_sync_current_channel",
                    py::overload_cast<const std::string&, const Connections&>(
                        &H::getConfigForPotentiostatWithSyncCurrentChannel),
                    py::arg("pot_serial_number"), py::arg("connections"),
                    jobDoc({serialKva4, "", base, current, serialParam, connectionsParam, returns}))
        .def_static("get_config_for_potentiostat_with_sync_current_channel",
                    py::overload_cast<const PotConnection&, const Connections&>(
                        &H::getConfigForPotentiostatWithSyncCurrentChannel),
                    py::arg("pot_connection"), py::arg("connections"),
                    jobDoc({serialKva4, "", base, current, slotParam, connectionsParam, returns}))
        .def_static("get_config_for_main_with_sync_channel_impedance",
                    &H::getConfigForMainWithSyncChannelImpedance, py::arg("connections"),
                    jobDoc({mainImpedance, "", base, between, impedanceConnectionsParam, returns}))
        .def_static(
            "get_config_for_potentiostat_with_sync_channel_impedance",
            py::overload_cast<const std::string&, const Impedances&>(
                &H::getConfigForPotentiostatWithSyncChannelImpedance),
            py::arg("pot_serial_number"), py::arg("connections"),
            jobDoc({mainImpedance, "", base, between, serialParam, impedanceConnectionsParam, returns}))
        .def_static(
            "get_config_for_potentiostat_with_sync_channel_impedance",
            py::overload_cast<const PotConnection&, const Impedances&>(
                &H::getConfigForPotentiostatWithSyncChannelImpedance),
            py::arg("pot_connection"), py::arg("connections"),
            jobDoc({mainImpedance, "", base, between, slotParam, impedanceConnectionsParam, returns}));
}
