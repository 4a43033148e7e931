// The device tree (BandwidthRange ... HardwareInfo): results only, no constructors. List attributes hand
// out views of their elements (record_list_views.h); `workstation` is a view of the stored record.

#include "record_list_views.h"
#include "registrations.h"

#include "varnel_link_json/jobs/control/hardwareinfo.h"

#include <string>

namespace {

using varnel_py::defineListProperty;

// Every device-tree class below is bound with py::smart_holder. Its fields are exposed as
// read-write attributes on the native members.
template <class T> using Record = py::class_<T, py::smart_holder>;

// Exact lookups, paths before potentiostats; cards are not searched. An absent name gives nothing.
template <class Record> const std::string& nameOf(const Record& record, bool urn) {
    // Returns a reference to the member itself, not a copy. This lets find hand back a pointer
    // into the HardwareInfo it searched.
    return urn ? record.urn : record.url;
}

// The name is compared with the urn when byUrn is true, and with the url otherwise. The other name
// of the first match is returned. For example, a path whose urn equals `name` gives a pointer to
// that path's url. The pointer is valid only while `info` is unchanged.
const std::string* find(const HardwareInfo& info, const std::string& name, bool byUrn) {
    for (const PathInfo& path : info.paths)
        if (nameOf(path, byUrn) == name)
            return &nameOf(path, !byUrn);
    // Potentiostats are reached only when no path matched. If a path and a potentiostat carry the
    // same name, the path's counterpart wins.
    for (const PotentiostatInfo& potentiostat : info.potentiostats)
        if (nameOf(potentiostat, byUrn) == name)
            return &nameOf(potentiostat, !byUrn);
    return nullptr;
}

// Copies the counterpart name. When find gives nothing, the result is an empty string, which
// cannot be told apart from a matching record whose other name is empty.
std::string convert(const HardwareInfo& info, const std::string& name, bool byUrn) {
    const std::string* other = find(info, name, byUrn);
    return other != nullptr ? *other : std::string();
}

} // namespace

// The simple range records come first. Each one is only index-plus-value attributes with
// docstrings.
void init_hardware_info_wrap(py::module_& m) {
    Record<BandwidthRange>(m, "BandwidthRange")
        .def_readwrite("index", &BandwidthRange::index, "index of the bandwidth");
    Record<CurrentRange>(m, "CurrentRange")
        .def_readwrite("index", &CurrentRange::index, "index of the range")
        .def_readwrite("current", &CurrentRange::current, "maximum current")
        .def_readwrite("resistance", &CurrentRange::resistance, "nominal shunt resistance");
    Record<VoltageRange>(m, "VoltageRange")
        .def_readwrite("index", &VoltageRange::index, "index of the range")
        .def_readwrite("voltage", &VoltageRange::voltage, "maximum voltage");
    Record<ComplianceRange>(m, "ComplianceRange")
        .def_readwrite("index", &ComplianceRange::index, "index of the range")
        .def_readwrite("compliance", &ComplianceRange::compliance, "maximum compliance voltage");
    Record<GainRange>(m, "GainRange")
        .def_readwrite("index", &GainRange::index, "index of the range")
        .def_readwrite("enabled", &GainRange::enabled, "is enabled")
        .def_readwrite("nominal_gain", &GainRange::nominal_gain, "nominal gain factor");
    Record<FilterRange>(m, "FilterRange")
        .def_readwrite("index", &FilterRange::index, "index of the range")
        .def_readwrite("enabled", &FilterRange::enabled, "is enabled")
        .def_readwrite("frequency", &FilterRange::frequency, "maximum impedance frequnecy");

    // Kept in a variable because list attributes are added through defineListProperty, not through
    // the def_readwrite chain.
    Record<PathInfo> path(m, "PathInfo");
    path.def_readwrite("url", &PathInfo::url, "path in url notation")
        .def_readwrite("urn", &PathInfo::urn, "path in urn notation")
        .def_readwrite("sampling", &PathInfo::sampling, R"(
    Sampling type of the path:

    * `simultan` for parallel channels like KVA and KVA4 that are sampled at the same time
    * `acq` for sequential aquisition channels that are sampled after the parallel channels one after the other
    * `high_precision` for slow high precision 32 bit channels
    )")
        .def_readwrite("source", &PathInfo::source, R"(
    Description of where the signal is measured from:

    * `shunt` current channel of a potentiostat,
    * `voltage` voltage channel of a potentiostat
    * `input` analog input like KVA4
    )")
        .def_readwrite("relevance", &PathInfo::relevance, R"(
    Hint how relevant is the channel.

    * 1.0 is the best 0 is worst
    * current, voltage and speed make a signal relevant
    )");
    // Like every defineListProperty here, it hands out views of the elements (record_list_views.h)
    // and not copies of the vector.
    defineListProperty(path, "gain_ranges", &PathInfo::gain_ranges, R"(
    Gain factor ranges of the path.

    Contains an array with the index and the nominal Gain factor of the path.
    The user does not have to adjust anything on the gains.
    )");
    defineListProperty(path, "filter_ranges", &PathInfo::filter_ranges, R"(
    Filter ranges of the path.

    Contains an array with the index and the maximum filter frequency used for impedance measurements.
    The user does not have to adjust anything on the filter.
    )");

    // Shared tail of the voltage and compliance range docs. Its leading blank line puts it in its
    // own paragraph after the first sentence it is appended to.
    constexpr const char* kVoltageLikeRanges = R"(

    Contain an Index for the index of the range and the maximum voltage of the range.
    This measurement configuration must be set by the user and is never set automatically by the device.
    )";
    Record<PotentiostatInfo> potentiostat(m, "PotentiostatInfo");
    potentiostat.def_readwrite("url", &PotentiostatInfo::url, "path in url notation")
        .def_readwrite("urn", &PotentiostatInfo::urn, "path in urn notation")
        .def_readwrite("identifier", &PotentiostatInfo::identifier,
                       "unique identification of the potentiostat")
        .def_readwrite("serialnumber", &PotentiostatInfo::serialnumber, "serial number of the potentiostat")
        .def_readwrite("has_calibration_data", &PotentiostatInfo::has_calibration_data,
                       "flag if there is calibration data, if false no measurements are possible")
        .def_readwrite("software", &PotentiostatInfo::software, "software version of the potentiostat")
        .def_readwrite("dac_resolution", &PotentiostatInfo::dac_resolution,
                       "resolution of the dac that is used for output values in bits");
    // The current-range doc is written out on its own because it also mentions the resistor value.
    defineListProperty(potentiostat, "current_ranges", &PotentiostatInfo::current_ranges, R"(
    Array with json objects, that describe the current ranges.

    Contain an Index for the index of the range and the maximum current and resistor value of the range.
    The user could select individual current ranges via the API, but this is rarely required.
    )");
    // Both strings have static storage, so the buffer behind c_str() stays valid after this
    // function returns, whether or not defineListProperty copies the docstring.
    static const std::string voltageDoc =
        std::string("\n    Array with objects, that describe the voltage ranges.") + kVoltageLikeRanges;
    static const std::string complianceDoc =
        std::string("\n    Array with objects, that describe the compliance ranges.") + kVoltageLikeRanges;
    defineListProperty(potentiostat, "voltage_ranges", &PotentiostatInfo::voltage_ranges, voltageDoc.c_str());
    defineListProperty(potentiostat, "compliance_ranges", &PotentiostatInfo::compliance_ranges,
                       complianceDoc.c_str());
    defineListProperty(potentiostat, "bandwidth_ranges", &PotentiostatInfo::bandwidth_ranges, "");

    // Cards appear only in the `cards` list. The name lookups below never look at them.
    Record<CardInfo>(m, "CardInfo")
        .def_readwrite("name", &CardInfo::name, "name of the card")
        .def_readwrite("symbol", &CardInfo::symbol, "symbol of the card")
        .def_readwrite("serialnumber", &CardInfo::serialnumber, "serial number of the card")
        .def_readwrite("firmware", &CardInfo::firmware, "firmware version of the card")
        .def_readwrite("hardware", &CardInfo::hardware, "hardware revision of the card");

    // `workstation` is a plain read-write attribute, and the three lists are views.
    Record<HardwareInfo> info(m, "HardwareInfo");
    info.def_readwrite("workstation", &HardwareInfo::workstation,
                       ":class:`varnel_link.WorkstationInfo` object");
    defineListProperty(info, "paths", &HardwareInfo::paths, "list of :class:`varnel_link.PathInfo` objects");
    defineListProperty(info, "potentiostats", &HardwareInfo::potentiostats,
                       "list of :class:`varnel_link.PotentiostatInfo` objects");
    defineListProperty(info, "cards", &HardwareInfo::cards, "list of :class:`varnel_link.CardInfo` objects");
    // Compares with the urn of each path and then of each potentiostat, and returns True on the
    // first exact match. Only that match's existence is reported, not which record it was.
    info.def(
            "constains_urn",
            [](const HardwareInfo& self, const std::string& urn) { return find(self, urn, true) != nullptr; },
            py::arg("urn"), R"(
    Verify that the object contains the urn.

    :param urn: urn to check for
    :returns: True if the urn exists
    )")
        .def(
            "constains_url",
            [](const HardwareInfo& self, const std::string& url) {
                // Same search as the urn check, but on the url of each path and potentiostat.
                return find(self, url, false) != nullptr;
            },
            py::arg("url"), R"(
    Verify that the object contains the url.

    The device tree must first be retrieved from the device before this method can be used.

    :param url: url to check for
    :returns: True if the url exists
    )")
        .def(
            "convert_urn_to_url",
            [](const HardwareInfo& self, const std::string& urn) { return convert(self, urn, true); },
            py::arg("urn"), R"(
    Convert an urn to a url with the device tree.

    :param urn: urn to convert
    :returns: url or an empty string
    )")
        .def(
            "convert_url_to_urn",
            [](const HardwareInfo& self, const std::string& url) { return convert(self, url, false); },
            py::arg("url"), R"(
    Convert an url to a urn with the device tree.

    :param url: url to convert
    :returns: urn or an empty string
    )");
}
