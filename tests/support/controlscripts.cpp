/*
 * Gives each control and query job type a script pair: a check that matches the start request
 * against that type's field list from the shape table, plus a 0 to 255 limit on LED colours, and a
 * run step that applies the job under a mutex to a Device shared by all scripts one install or
 * register call creates. When the run step returns a value, that value becomes JOB_DONE's result.
 * Potentiostats come into being in the off state the first time a job names their locator, so
 * queries about unknown ones still answer. The file also builds the hardware-info tree and the
 * wrong-shaped and ignored results that tests feed to the library's readers.
 */
#include "support/controlscripts.h"

#include "support/requestshape.h"

#include "varnel_link_json/jobs/jobnames.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace json = boost::json;
using request_shape::Field;
using request_shape::fields;
using request_shape::Kind;
using request_shape::number;
using request_shape::operator+;

namespace {

// ---- the request shapes --------------------------------------------------------------------------

const Field coupling{"coupling", Kind::Text, {}, {"POTENTIOSTATIC", "GALVANOSTATIC", "FRA_PROBE"}};

// Built once, on first call, as a function-local static. The keys are the wire types, and
// controlJobTypes derives its list from them, so an entry here both gets a request check and gets
// a script installed.
const std::map<std::string, std::vector<Field>>& shapes() {
    static const std::map<std::string, std::vector<Field>> table = [] {
        // switch_on and switch_on_quick share one field order: potentiostat, then coupling limited
        // to its three names, then bias and the two range indexes.
        const std::vector<Field> switchOn = fields("$potentiostat") + std::vector<Field>{coupling} +
                                            fields("bias #voltage_range_index #compliance_range_index");
        std::map<std::string, std::vector<Field>> t;
        t["switch_off"] = fields("$potentiostat");
        t["switch_all_off"] = {};
        t["switch_on"] = switchOn;
        t["switch_on_quick"] = switchOn;
        t["set_bias"] = fields("$potentiostat bias");
        t["set_cable_options"] = fields("$potentiostat additional_ce_capacitance");
        t["set_active_current_ranges"] = fields("$potentiostat %indexes");
        t["set_voltage_range"] = fields("$potentiostat #index");
        t["set_active_gains"] = fields("$adc %indexes");
        t["sleep"] = fields("duration");
        t["beep"] = fields("frequency duration");
        t["set_led_color"] = fields("#red #green #blue");
        t["reenumerate_hardware"] = {};
        t["reboot"] = {};
        t["initialize_rtc"] = {};
        t["get_date_time"] = {};
        t["set_date_time"] = fields("$datetime");
        t["set_firmware_update"] = fields("$resource_id");
        t["set_hardware_property"] = fields("$uri $key ~value");
        t["get_hardware_property"] = fields("$uri $key");
        t["get_adc_state"] = fields("$adc");
        t["get_potentiostat_state"] = fields("$potentiostat");
        t["get_hardware_info"] = {};
        // Three lists of objects, each element checked against its own field list.
        t["set_hardware_settings"] = {
            {"output_potentiostats", Kind::ObjectList,
             fields("$uri *potentiostatic_polynomial *galvanostatic_polynomial")},
            {"channels", Kind::ObjectList, fields("$uri $dimension $unit *polynomial")},
            {"impedance_configurations", Kind::ObjectList,
             fields("$numerator $denominator $impedance_name")}};
        t["measure_integral"] = fields("$channel duration");
        t[JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME] = fields("$kva4_path");
        return t;
    }();
    return table;
}

// ---- the device ----------------------------------------------------------------------------------

json::object offState() {
    // The state of a potentiostat no job has touched yet. get_potentiostat_state returns it
    // unchanged for an unseen locator, and the malformed get_potentiostat_state variants are built
    // by changing one member of a copy.
    return json::object{{"switched_on", false},
                        {"autocompensation_on", true},
                        {"bias", 0.0},
                        {"coupling", "POTENTIOSTATIC"},
                        {"voltage_range_index", 0},
                        {"compliance_range_index", 0},
                        {"current_range_index", 0},
                        {"bandwidth_index", 0},
                        {"current_range_integration_time", 0.01},
                        {"current_range_relaxation_time", 0.005},
                        {"active_current_range_indexes", json::array{}},
                        {"active_bandwidth_indexes", json::array{0}}};
}

// One per install or register call. Its mutex serialises runOnDevice across jobs that run at the
// same time.
struct Device {
    std::mutex mutex;
    // Keyed by the locator text as sent; entries only appear through potentiostat().
    std::map<std::string, json::object> potentiostats;
    // Whole gain-index lists per ADC locator. get_adc_state falls back to 0, 1, 2 for an ADC never
    // set.
    std::map<std::string, json::array> gains;
    // Keyed by the (uri, key) pair; a later set for the same pair overwrites the earlier value.
    std::map<std::pair<std::string, std::string>, json::value> properties;
    // Only set_date_time changes it; time never advances on its own.
    std::string datetime = "2026-01-01T00:00:00";

    // Inserts offState() when the locator is new; an empty locator is a key like any other.
    json::object& potentiostat(const std::string& locator) {
        return potentiostats.try_emplace(locator, offState()).first->second;
    }
};

// A missing key or a non-string value gives an empty string, so comparisons such as the
// GALVANOSTATIC test simply come out false instead of throwing.
std::string text(const json::object& parameters, const char* key) {
    const json::value* value = parameters.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

// A missing key gives null.
json::value member(const json::object& parameters, const char* key) {
    const json::value* value = parameters.if_contains(key);
    return value != nullptr ? *value : json::value();
}

// Runs the job on the device; the returned value becomes JOB_DONE's "result".
std::optional<json::value> runOnDevice(const std::string& type, JobRun& run, Device& device) {
    const json::object& p = run.parameters();
    // Held for the whole job, including building the result.
    std::lock_guard lock(device.mutex);
    if (type == "switch_on" || type == "switch_on_quick") {
        json::object& state = device.potentiostat(text(p, "potentiostat"));
        // Galvanostatic bias 0.002 gives voltage 2.0 and current 0.002; any other coupling with
        // bias 0.5 gives voltage 0.5 and current 0.0005.
        const bool galvanostatic = text(p, "coupling") == "GALVANOSTATIC";
        const double bias = number(p, "bias");
        state["switched_on"] = true;
        state["coupling"] = text(p, "coupling");
        state["bias"] = bias;
        state["voltage_range_index"] = member(p, "voltage_range_index");
        state["compliance_range_index"] = member(p, "compliance_range_index");
        // The quick variant changes the state in the same way but sets no result.
        if (type == "switch_on_quick")
            return std::nullopt;
        // the cell is a 1 kOhm resistor
        return json::object{{"applied_bias", bias},
                            {"voltage", galvanostatic ? bias * 1000.0 : bias},
                            {"current", galvanostatic ? bias : bias / 1000.0}};
    }
    // A potentiostat never seen before is created first and then marked off.
    if (type == "switch_off") {
        device.potentiostat(text(p, "potentiostat"))["switched_on"] = false;
    } else if (type == "switch_all_off") {
        // Only potentiostats already in the map are touched.
        for (auto& [locator, state] : device.potentiostats)
            state["switched_on"] = false;
    } else if (type == "set_bias") {
        device.potentiostat(text(p, "potentiostat"))["bias"] = number(p, "bias");
    } else if (type == "set_active_current_ranges") {
        device.potentiostat(text(p, "potentiostat"))["active_current_range_indexes"] = member(p, "indexes");
    } else if (type == "set_voltage_range") {
        json::object& state = device.potentiostat(text(p, "potentiostat"));
        // While the potentiostat is switched on, the job fails with POT_STATUS_MISMATCH and the
        // stored index stays unchanged.
        if (state["switched_on"] == true)
            run.fail(makeDoubleError("POT_STATUS_MISMATCH", "potentiostat status mismatch"));
        else
            state["voltage_range_index"] = member(p, "index");
    } else if (type == "set_active_gains") {
        // Replaces the ADC's whole list.
        device.gains[text(p, "adc")] = member(p, "indexes").as_array();
    } else if (type == "set_date_time") {
        device.datetime = text(p, "datetime");
    } else if (type == "get_date_time") {
        return json::object{{"datetime", device.datetime}};
    } else if (type == "set_firmware_update") {
        // The resource must exist and carry type FIRMWARE_UPDATE. Otherwise the job fails with
        // ID_NOT_FOUND, whose three arguments fill placeholders {0} to {2} of the message.
        const auto info = run.station().resourceInfo(text(p, "resource_id"));
        if (!info || member(*info, "type") != "FIRMWARE_UPDATE")
            run.fail(makeDoubleError("ID_NOT_FOUND", "{0} with {1} {2} not found",
                                     json::array{"resource", "resource_id", text(p, "resource_id")}));
    } else if (type == "set_hardware_property") {
        device.properties[{text(p, "uri"), text(p, "key")}] = member(p, "value");
    } else if (type == "get_hardware_property") {
        const auto it = device.properties.find({text(p, "uri"), text(p, "key")});
        // A pair that was never set reads as 0.
        return json::object{{"value", it != device.properties.end() ? it->second : json::value(0)}};
    } else if (type == "get_adc_state") {
        const auto it = device.gains.find(text(p, "adc"));
        return json::object{
            {"active_gain_indexes", it != device.gains.end() ? it->second : json::array{0, 1, 2}}};
    } else if (type == "get_potentiostat_state") {
        // Returns a copy, creating the off state for an unseen locator.
        return device.potentiostat(text(p, "potentiostat"));
    } else if (type == "get_hardware_info") {
        return doubleHardwareInfo();
    } else if (type == "measure_integral") {
        // Half the duration: duration 4 gives 2.0.
        return json::object{{"value", 0.5 * number(p, "duration")}};
    } else if (type == JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME) {
        return json::object{{"matrix", json::array{json::array{0, 1}, json::array{2, 3}}}};
    } else if (type == "reboot") {
        // No result; the connection closes REBOOT_CLOSE_DELAY after JOB_DONE.
        run.closeConnectionAfterDone(REBOOT_CLOSE_DELAY);
    }
    // Jobs that reach this point finish without a result being set.
    return std::nullopt;
}

std::optional<json::object> checkControlJob(const std::string& type, const json::object& job) {
    // The shape check runs first, and its refusal is returned as it is.
    if (auto refusal = request_shape::checkJob(type, job, shapes().at(type)))
        return refusal;
    if (type == "set_led_color") {
        const json::object& p = job.at("parameters").as_object();
        // Colours are checked in red, green, blue order, and the first one above 255 is named: 255
        // passes, 256 is refused.
        for (const char* colour : {"red", "green", "blue"})
            if (p.at(colour).to_number<std::uint64_t>() > 255)
                return makeDoubleError("PARAMETER_VALUE_TOO_HIGH", "{0} too high", json::array{colour});
    }
    return std::nullopt;
}

// The check captures only the type. The run step holds the shared Device, which therefore lives as
// long as any script that uses it.
JobScript scriptFor(const std::string& type, std::shared_ptr<Device> device) {
    JobScript script;
    script.check = [type](const json::object& job) {
        return checkControlJob(type, job);
    };
    script.run = [type, device](JobRun& run) {
        // A failed job, or one that returns nothing, leaves the result unset.
        if (auto result = runOnDevice(type, run, *device))
            run.setResult(std::move(*result));
    };
    return script;
}

// Members keep the listed order; a repeated key stays at its first position and takes the last
// value.
json::object range(std::initializer_list<std::pair<const char*, json::value>> members) {
    json::object object;
    for (const auto& [key, value] : members)
        object[key] = value;
    return object;
}

} // namespace

const std::vector<std::string>& controlJobTypes() {
    // Computed once from the shape table.
    static const std::vector<std::string> types = request_shape::typesOf(shapes());
    return types;
}

void installControlScripts(JsonWorkstation& station) {
    // A fresh Device per station, so two stations never share state.
    auto device = std::make_shared<Device>();
    for (const std::string& type : controlJobTypes())
        station.setJobScript(type, scriptFor(type, device));
}

void registerControlScripts() {
    // All the registered scripts hold this same Device.
    auto device = std::make_shared<Device>();
    for (const std::string& type : controlJobTypes())
        JsonWorkstation::registerDefaultJobScript(type, scriptFor(type, device));
}

// Same request check as the device scripts, but the run ignores all state and sets a copy of
// result each time, so one script can answer any number of jobs.
JobScript controlScriptWithResult(const std::string& type, json::value result) {
    JobScript script;
    script.check = [type](const json::object& job) {
        return checkControlJob(type, job);
    };
    script.run = [result = std::move(result)](JobRun& run) {
        run.setResult(result);
    };
    return script;
}

// Starts from the double's default workstation info and adds two measurement paths (voltage with
// two gains, shunt with none), one potentiostat and one card.
json::object doubleHardwareInfo() {
    json::object workstation = JsonWorkstation::defaultWorkstationInfo();
    const json::array voltageGains{range({{"index", 0}, {"enabled", true}, {"nominal_gain", 1.0}}),
                                   range({{"index", 1}, {"enabled", true}, {"nominal_gain", 10.0}})};
    const json::array filters{range({{"index", 0}, {"enabled", true}, {"frequency", 100000.0}})};
    json::array paths{json::object{{"url", "MAIN:1:POT:U~KVA:1:KVA_U"},
                                   {"urn", "354531:POT:U~354531:KVA_U"},
                                   {"sampling", "simultan"},
                                   {"source", "voltage"},
                                   {"relevance", 1.0},
                                   {"gain_ranges", voltageGains},
                                   {"filter_ranges", filters}},
                      json::object{{"url", "MAIN:1:POT:I~KVA:1:KVA_I"},
                                   {"urn", "354531:POT:I~354531:KVA_I"},
                                   {"sampling", "simultan"},
                                   {"source", "shunt"},
                                   {"relevance", 0.75},
                                   {"gain_ranges", json::array{}},
                                   {"filter_ranges", filters}}};
    json::array currentRanges;
    for (int i = 0; i < 3; ++i) {
        // Ranges step by a factor of 1000, each resistance being 1 / current: index 0 is 1e-6 with
        // resistance 1e6, index 1 is 1e-3 with 1000, index 2 is 1.0 with 1.0.
        const double current = 1e-6 * std::pow(1000.0, i);
        currentRanges.push_back(
            range({{"index", i}, {"enabled", true}, {"current", current}, {"resistance", 1.0 / current}}));
    }
    json::object potentiostat{
        {"url", "MAIN:1:POT"},
        {"urn", "354531:POT"},
        {"identifier", "POT-354531"},
        {"serialnumber", "354531"},
        {"software", "4.2.0"},
        {"has_calibration_data", true},
        {"dac_resolution", 20},
        {"current_ranges", std::move(currentRanges)},
        {"voltage_ranges",
         json::array{range({{"index", 0}, {"voltage", 5.0}}), range({{"index", 1}, {"voltage", 10.0}})}},
        {"bandwidth_ranges", json::array{range({{"index", 0}, {"enabled", true}})}},
        {"compliance_ranges", json::array{range({{"index", 0}, {"compliance", 12.0}})}}};
    json::array cards{json::object{{"name", "main board"},
                                   {"symbol", "MAIN"},
                                   {"serialnumber", "100200"},
                                   {"firmware", "4.2.0"},
                                   {"hardware", "C"}}};
    return json::object{{"workstation", std::move(workstation)},
                        {"paths", std::move(paths)},
                        {"potentiostats", json::array{std::move(potentiostat)}},
                        {"cards", std::move(cards)}};
}

// Each variant breaks one thing in an otherwise well-formed result and carries the boost::json
// error the reader must produce.
std::vector<MalformedResult> malformedControlResults(const std::string& type) {
    using E = json::error;
    if (type == "switch_on")
        return {{"a member missing", json::object{{"applied_bias", 1.0}, {"voltage", 0.5}}, E::size_mismatch},
                {"a text for a number",
                 json::object{{"applied_bias", "1"}, {"voltage", 0.5}, {"current", 0.0}}, E::not_number}};
    if (type == "get_adc_state")
        return {{"a fractional index", json::object{{"active_gain_indexes", json::array{1.5}}}, E::not_exact},
                {"an index beyond 32 bits", json::object{{"active_gain_indexes", json::array{3e9}}},
                 E::not_exact},
                {"no list", json::object{{"active_gain_indexes", 5}}, E::not_array},
                {"no member", json::object{}, E::size_mismatch}};
    if (type == "get_potentiostat_state") {
        // Each variant changes one member of a copy of offState. The lower-case coupling is none
        // of the accepted names.
        json::object unknownCoupling = offState();
        unknownCoupling["coupling"] = "galvanostatic";
        json::object numericFlag = offState();
        numericFlag["switched_on"] = 1;
        json::object truncatedIndex = offState();
        truncatedIndex["voltage_range_index"] = 2.5;
        json::object lastMissing = offState();
        lastMissing.erase("active_bandwidth_indexes");
        return {{"an unknown coupling", unknownCoupling, E::unknown_name},
                {"a number for a flag", numericFlag, E::not_bool},
                {"a fractional index", truncatedIndex, E::not_exact},
                {"the last member missing", lastMissing, E::size_mismatch}};
    }
    if (type == "get_hardware_info") {
        json::object noCards = doubleHardwareInfo();
        noCards.erase("cards");
        json::object bigIndex = doubleHardwareInfo();
        // Sets the first voltage range index to 3000000000, above the signed 32-bit maximum.
        bigIndex["potentiostats"]
            .as_array()[0]
            .as_object()["voltage_ranges"]
            .as_array()[0]
            .as_object()["index"] = 3000000000LL;
        json::object pathsObject = doubleHardwareInfo();
        pathsObject["paths"] = json::object{};
        return {{"no cards", noCards, E::size_mismatch},
                {"an index beyond 32 bits", bigIndex, E::not_exact},
                {"paths not a list", pathsObject, E::not_array}};
    }
    if (type == JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME)
        return {
            {"a row of three", json::object{{"matrix", json::array{json::array{1, 2, 3}}}}, E::size_mismatch},
            {"a negative entry", json::object{{"matrix", json::array{json::array{-1, 2}}}}, E::not_exact},
            {"a fractional entry", json::object{{"matrix", json::array{json::array{1.5, 2}}}}, E::not_exact},
            {"a row that is no list", json::object{{"matrix", json::array{7}}}, E::not_array},
            {"no matrix", json::object{}, E::size_mismatch}};
    // The other types have no reader that can fail.
    return {};
}

std::vector<json::value> ignoredControlResults(const std::string& type) {
    // Every type gets null, a string and a number, none of which is an object.
    std::vector<json::value> results{nullptr, "done", 5};
    // For each value, adds an object holding that value under the key, then adds one empty object.
    const auto add = [&](const char* key, std::initializer_list<json::value> values) {
        for (const json::value& value : values)
            results.push_back(json::object{{key, value}});
        results.push_back(json::object{});
    };
    if (type == "get_date_time")
        add("datetime", {5, nullptr, json::array{"2025-01-01T00:00:00"}});
    else if (type == "get_hardware_property")
        add("value", {nullptr, json::array{1}, json::object{}});
    else if (type == "measure_integral")
        add("value", {"3", nullptr, true});
    return results;
}
