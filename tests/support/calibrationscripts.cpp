/*
 * Scripted calibration jobs for a simulated workstation: each job type gets a check that compares
 * the request with a parameter shape, and a run that acts on one shared Device.
 * installCalibrationScripts registers both closures for every type on the station and returns the
 * Device. The Device's state is the hardware settings, the stored calibration items, the mesh
 * bytes and whether they are line-wrapped, and one mutex guards all of it. Checks refuse with
 * PARAMETER_FORMAT_INVALID naming the first difference. calibrate and SET_DATA runs stream
 * simulated impedance live data, and the other runs store or answer from the state.
 * calibrationScriptWithResult pairs the same check with a fixed result.
 */
#include "support/calibrationscripts.h"

#include "support/controlscripts.h"
#include "support/measurementscripts.h"
#include "support/requestshape.h"

#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/beast/core/detail/base64.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <fmt/format.h>

#include <cmath>
#include <complex>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace json = boost::json;
using request_shape::Field;
using request_shape::fields;
using request_shape::Kind;
using request_shape::operator+;

namespace {

// The texts given to the calibration_type field in itemAddress.
const std::vector<std::string> CALIBRATION_TYPES{"dump",
                                                 "load",
                                                 "dc",
                                                 "main_shunts_dc",
                                                 "external_potentiostat_dc",
                                                 "filter",
                                                 "gain",
                                                 "kva_filter",
                                                 "kva_gain",
                                                 "kva4_filter",
                                                 "kva4_gain",
                                                 "kva4_dc_gain",
                                                 "voltage_range",
                                                 "shunt_open",
                                                 "shunt_load",
                                                 "shunt_short",
                                                 "shunt_reference",
                                                 "main_voltage_range",
                                                 "main_shunt_open",
                                                 "main_shunt_load",
                                                 "main_shunt_short",
                                                 "reference_adc"};

// Job names held as std::string so they can be compared in checkJob and Device::run and used as
// keys of shapes().
const std::string SET_DATA = JobNames::SET_CALIBRATION_DATA_JOB_NAME;
const std::string GET_DATA = JobNames::GET_CALIBRATION_DATA_JOB_NAME;
const std::string GET_MESH = JobNames::GET_MESH_JSON_FILE_JOB_NAME;
const std::string SET_MESH = JobNames::SET_MESH_JSON_FILE_JOB_NAME;

// The address of a calibration data item: type text, path, indexes.
std::vector<Field> itemAddress() {
    // The hand-built calibration_type field is placed before the fields parsed from the spec text.
    return std::vector<Field>{{"calibration_type", Kind::Text, {}, CALIBRATION_TYPES}} +
           fields("$calibration_path %indexes");
}

// Built on the first call and looked up with at(), which throws for any type not listed. Only the
// two types that checkJob handles before the lookup may be absent. calibrate adds paths to the
// item address, and get_hardware_settings and GET_MESH have empty field lists.
const std::map<std::string, std::vector<Field>>& shapes() {
    static const std::map<std::string, std::vector<Field>> table{
        {"get_hardware_settings", {}},
        {"calibrate", itemAddress() + fields("@paths")},
        {GET_DATA, itemAddress()},
        {GET_MESH, {}},
        {SET_MESH, fields("$resource_id")}};
    return table;
}

// Every refusal has the same code, with the difference text as its only argument, for example
// "data is missing".
json::object refusal(const std::string& difference) {
    return makeDoubleError("PARAMETER_FORMAT_INVALID", "parameter format invalid: {0}",
                           json::array{difference});
}

// An empty array passes. Boost.JSON stores the literal 1 as an integer, not a double, so [1, 2.0]
// fails.
bool isDoubleList(const json::value& value) {
    if (!value.is_array())
        return false;
    for (const json::value& item : value.get_array())
        if (!item.is_double())
            return false;
    return true;
}

// "data" of set_calibration_data: "type" first, then "value" only for the four data types, in its form.
std::optional<std::string> checkCalibrationData(const json::value& data) {
    if (!data.is_object())
        return "data is not an object";
    const json::object& object = data.get_object();
    auto member = object.begin();
    if (member == object.end() || member->key() != "type" || !member->value().is_string())
        return "data.type is not the first member or not a text";
    const std::string type(member->value().get_string());
    ++member;
    // Only these four types carry a value. For any other type text, "type" must be the only
    // member: {"type":"x"} passes, while {"type":"x","k":1} gets "data.value not expected"
    // whatever the second key is.
    const bool typed = type == "float" || type == "float_vector" || type == "spectra" || type == "string";
    if (!typed)
        return member == object.end() ? std::nullopt : std::optional<std::string>("data.value not expected");
    if (member == object.end() || member->key() != "value")
        return "data.value missing";
    const json::value& value = member->value();
    // Requires exactly type followed by value. A third member is named in the refusal, for example
    // "data.extra not expected".
    if (++member != object.end())
        return "data." + std::string(member->key()) + " not expected";
    // An integer literal such as 5 fails here, while 5.0 passes.
    if (type == "float" && !value.is_double())
        return "data.value is not a floating-point number";
    if (type == "float_vector" && !isDoubleList(value))
        return "data.value is not a list of floating-point numbers";
    if (type == "string" && !value.is_string())
        return "data.value is not a text";
    if (type == "spectra") {
        if (!value.is_object())
            return "data.value is not an object";
        // Starting at -INFINITY lets the first frequency always pass. !(frequency > previous) also
        // refuses equal neighbours and NaN; for example, 1.000000000000000e+01 followed by itself
        // is refused.
        double previous = -INFINITY;
        for (const auto& entry : value.get_object()) {
            const std::string key(entry.key());
            // "{:.15e}": one digit, a point, 15 digits, an exponent
            if (key.find('e') == std::string::npos || key.find('.') == std::string::npos)
                return "data.value key " + key + " is not a frequency in exponent form";
            // The key test only checks that an 'e' and a '.' appear; stod then reads the leading
            // number, so "1.000000000000000e+02" gives 100.
            const double frequency = std::stod(key);
            if (!(frequency > previous))
                return "data.value frequencies are not ascending";
            previous = frequency;
            if (!entry.value().is_object())
                return "data.value." + key + " is not an object";
            // Each frequency's object is checked against the real/imag field list, with
            // "data.value." as the prefix for messages.
            if (auto difference = request_shape::checkFields(entry.value().get_object(), fields("real imag"),
                                                             {}, "data.value."))
                return difference;
        }
    }
    return std::nullopt;
}

// set_hardware_settings reuses the control script's check, and the nullptr result matters only to
// that script's run. SET_DATA is split by hand, and every other type is checked by its shape.
std::optional<json::object> checkJob(const std::string& type, const json::object& job) {
    if (type == "set_hardware_settings")
        return controlScriptWithResult(type, nullptr).check(job);
    if (type == SET_DATA) {
        // The item's address is checked like any shape; "data" must follow it as the last member.
        const json::value* parameters = job.if_contains("parameters");
        if (parameters == nullptr || !parameters->is_object())
            return refusal("parameters missing");
        const json::object& p = parameters->get_object();
        // Splits the parameters, in their order, into address members and data. Any member after
        // data is refused, so data must come last.
        json::object address;
        const json::value* data = nullptr;
        for (const auto& member : p) {
            if (data != nullptr)
                return refusal(std::string(member.key()) + " is not expected after data");
            if (member.key() == "data")
                data = &member.value();
            else
                address.emplace(member.key(), member.value());
        }
        if (data == nullptr)
            return refusal("data is missing");
        // A copy of the job whose parameters hold only the address is checked against itemAddress,
        // so the generic check never sees data and treats the address like any other shape.
        json::object addressJob = job;
        addressJob["parameters"] = std::move(address);
        if (auto refused = request_shape::checkJob(type, addressJob, itemAddress()))
            return refused;
        // Data is checked only after the address passes, so an address difference is reported
        // first.
        if (auto difference = checkCalibrationData(*data))
            return refusal(*difference);
        return std::nullopt;
    }
    return request_shape::checkJob(type, job, shapes().at(type));
}

// Impedance live data of a calibration: the header, a few rows over the simulated element, the end.
void streamImpedanceLiveData(JobRun& run) {
    // The order is fixed: status RUNNING, the header, CALIBRATION_LIVE_ROWS rows, then the finish.
    run.setStatus("RUNNING");
    // The protocol version selects the header form and decides whether each row's meta carries the
    // two extra entries.
    const std::uint64_t version = run.station().protocolVersion();
    run.sendLiveDataHeader(json::value_from(measurementEisHeader(version)).as_object(),
                           "LIVE_DATA_HEADER_EIS");
    for (std::size_t i = 0; i < CALIBRATION_LIVE_ROWS; ++i) {
        // Powers of ten starting at 10: row 0 has 10, row 1 has 100, row 2 has 1000.
        const double frequency = std::pow(10.0, static_cast<double>(i + 1));
        // Each row sends the magnitude of z and its phase (std::arg, in radians).
        const std::complex<double> z = measurementEisImpedance(frequency);
        json::array meta{frequency, 1.0, static_cast<double>(i)};
        if (measurementEisHasWaveTable(version)) {
            meta.push_back(-1.0); // no wave
            meta.push_back(0.0);
        }
        // The second path ends at 0.01 / |z|, so the ratio of the two paths' last values, 0.01 /
        // (0.01 / |z|), equals the |z| sent; for example, |z| = 100 gives 0.0001.
        run.sendEvent(
            json::object{{"type", "LIVE_DATA_ROW_EIS"},
                         {"impedances", json::array{json::array{std::abs(z), std::arg(z)}}},
                         {"paths", json::array{json::array{0.0, 0.01}, json::array{0.0, 0.01 / std::abs(z)}}},
                         {"paths_waves", json::array{json::array{}, json::array{}}},
                         {"async_paths", json::array{json::array{25.0}}},
                         {"potentiostats", json::array{json::array{0.0}}},
                         {"meta", std::move(meta)}});
    }
    run.sendLiveDataFinished();
}

// A missing key and a value that is not text both read as empty, so callers treat them the same.
std::string text(const json::object& object, const char* key) {
    const json::value* value = object.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

// What the workstation adopts of a configuration: potentiostat channels and the channels of an impedance
// are sampled synchronously, the others one after the other; unnamed impedances are named
// "numerator/denominator"; any potentiostat but the main one is not connected.
json::object adopted(const json::object& p) {
    // Collects every numerator and denominator uri, so a channel that feeds an impedance is
    // sampled synchronously even without ":POT:".
    std::set<std::string> impedancePaths;
    json::array impedances;
    for (const json::value& item : p.at("impedance_configurations").as_array()) {
        json::object impedance = item.as_object();
        impedancePaths.insert(text(impedance, "numerator"));
        impedancePaths.insert(text(impedance, "denominator"));
        // An empty or absent name becomes "numerator/denominator"; for example, numerator "A" with
        // denominator "B" gives "A/B".
        if (text(impedance, "impedance_name").empty())
            impedance["impedance_name"] = text(impedance, "numerator") + "/" + text(impedance, "denominator");
        impedances.push_back(std::move(impedance));
    }
    json::array sync;
    json::array async;
    // Channel order is kept within each list. "MAIN:1:POT:U~KVA:1:KVA_U" contains ":POT:" and goes
    // to sync, while a uri that is neither a potentiostat nor an impedance path goes to async.
    for (const json::value& channel : p.at("channels").as_array()) {
        const std::string uri = text(channel.as_object(), "uri");
        (uri.find(":POT:") != std::string::npos || impedancePaths.contains(uri) ? sync : async)
            .push_back(channel);
    }
    json::array potentiostats;
    for (const json::value& item : p.at("output_potentiostats").as_array()) {
        json::object potentiostat = item.as_object();
        // "OTHER:1:POT" becomes "nc:OTHER:1:POT", while "MAIN:1:POT" is kept unchanged.
        if (!text(potentiostat, "uri").starts_with("MAIN:"))
            potentiostat["uri"] = "nc:" + text(potentiostat, "uri");
        potentiostats.push_back(std::move(potentiostat));
    }
    // Uses the same four members as doubleHardwareSettings, so get_hardware_settings always
    // returns this layout; the input's "channels" list is not kept under its own name.
    return json::object{{"sync_channels", std::move(sync)},
                        {"impedance_configurations", std::move(impedances)},
                        {"async_channels", std::move(async)},
                        {"output_potentiostats", std::move(potentiostats)}};
}

// With wrapped set, the text is split into 76-character lines joined by CRLF, with no trailing
// break: 100 encoded characters give 76, CRLF, then 24. The buffer is resized to the length encode
// reports.
std::string base64(const std::string& bytes, bool wrapped) {
    namespace b64 = boost::beast::detail::base64;
    std::string encoded(b64::encoded_size(bytes.size()), '\0');
    encoded.resize(b64::encode(encoded.data(), bytes.data(), bytes.size()));
    if (!wrapped)
        return encoded;
    std::string lines;
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        lines += (i == 0 ? "" : "\r\n") + encoded.substr(i, 76);
    return lines;
}

// One Device is shared by all scripts of an installation through the run closures. Its mutex
// guards the settings, items, meshBytes and meshWrapped, both for the overrides and for runs.
class Device : public CalibrationDevice {
public:
    // Returns a copy taken under the lock.
    std::string mesh() const override {
        std::lock_guard lock(mutex);
        return meshBytes;
    }
    void setMesh(std::string bytes) override {
        std::lock_guard lock(mutex);
        meshBytes = std::move(bytes);
    }
    void setMeshWrapped(bool wrapped) override {
        std::lock_guard lock(mutex);
        meshWrapped = wrapped;
    }

    // calibrate and SET_DATA stream live data before locking, so the lock is not held while events
    // are sent. SET_DATA then stores its data, replacing any earlier value at the same address.
    void run(const std::string& type, JobRun& run) {
        const json::object& p = run.parameters();
        if (type == "calibrate" || type == SET_DATA) {
            streamImpedanceLiveData(run);
            if (type == SET_DATA) {
                std::lock_guard lock(mutex);
                items[itemKey(p)] = p.at("data");
            }
            return;
        }
        // All remaining types run under the lock, including SET_MESH's station calls.
        std::lock_guard lock(mutex);
        if (type == "set_hardware_settings") {
            settings = adopted(p);
        } else if (type == "get_hardware_settings") {
            // Answers with the default from doubleHardwareSettings until a set_hardware_settings
            // run replaces it.
            run.setResult(settings);
        } else if (type == GET_DATA) {
            // Looks the item up by its serialized address; an address that was never set fails
            // with ID_NOT_FOUND, naming that key.
            const auto it = items.find(itemKey(p));
            if (it == items.end())
                run.fail(makeDoubleError("ID_NOT_FOUND", "{0} with {1} {2} not found",
                                         json::array{"calibration data", "address", itemKey(p)}));
            else
                run.setResult(json::object{{"data", it->second}});
        } else if (type == GET_MESH) {
            // Sends the mesh as a file named mesh.json with base64 content, line-wrapped only
            // after setMeshWrapped(true).
            run.setResult(json::object{
                {"file", json::object{{"name", "mesh.json"}, {"content", base64(meshBytes, meshWrapped)}}}});
        } else if (type == SET_MESH) {
            // An unknown id fails with ID_NOT_FOUND, and a resource whose type is not CALIB_MESH
            // fails with RESOURCE_TYPE_MISMATCH. Otherwise the resource content replaces the mesh,
            // or an empty string does if the station returns no content.
            const std::string id = text(p, "resource_id");
            const auto info = run.station().resourceInfo(id);
            if (!info)
                run.fail(makeDoubleError("ID_NOT_FOUND", "{0} with {1} {2} not found",
                                         json::array{"resource", "resource_id", id}));
            else if (text(*info, "type") != "CALIB_MESH")
                run.fail(makeDoubleError("RESOURCE_TYPE_MISMATCH", "resource type mismatch"));
            else
                meshBytes = run.station().resourceContent(id).value_or("");
        }
    }

private:
    // The key is the JSON text of [type, path, indexes], so two addresses match only when those
    // three values serialize identically, for example ["gain","x",[0]].
    static std::string itemKey(const json::object& p) {
        return json::serialize(
            json::array{p.at("calibration_type"), p.at("calibration_path"), p.at("indexes")});
    }

    // Mutable so that the const mesh() can lock it.
    mutable std::mutex mutex;
    json::object settings = doubleHardwareSettings();
    std::map<std::string, json::value> items;
    // The initial mesh is a short JSON text with three frequencies and no points, sent unwrapped
    // by default.
    std::string meshBytes = R"({"mesh": {"frequencies": [1.0, 10.0, 100.0], "points": []}})";
    bool meshWrapped = false;
};

} // namespace

// Decides which types installCalibrationScripts registers. Each one must be handled specially in
// checkJob or be listed in shapes(), otherwise at() throws when the type is checked.
const std::vector<std::string>& calibrationJobTypes() {
    static const std::vector<std::string> types{"set_hardware_settings",
                                                "get_hardware_settings",
                                                "calibrate",
                                                SET_DATA,
                                                GET_DATA,
                                                GET_MESH,
                                                SET_MESH};
    return types;
}

// Both closures capture the type by value, and the run closure shares ownership of the device, so
// the device lives as long as the scripts do, even if the returned pointer is dropped.
std::shared_ptr<CalibrationDevice> installCalibrationScripts(JsonWorkstation& station) {
    auto device = std::make_shared<Device>();
    for (const std::string& type : calibrationJobTypes()) {
        JobScript script;
        script.check = [type](const json::object& job) {
            return checkJob(type, job);
        };
        script.run = [type, device](JobRun& run) {
            device->run(type, run);
        };
        station.setJobScript(type, std::move(script));
    }
    return device;
}

// Same check as the installed scripts, but the run only sets the given result: it streams nothing
// and touches no Device.
JobScript calibrationScriptWithResult(const std::string& type, json::value result) {
    JobScript script;
    script.check = [type](const json::object& job) {
        return checkJob(type, job);
    };
    script.run = [result = std::move(result)](JobRun& run) {
        run.setResult(result);
    };
    return script;
}

// One voltage and one current channel of the main potentiostat, both sync, with polynomial {0.0,
// 1.0}, one impedance named "u/i" by the same rule as adopted, no async channels, and one MAIN
// potentiostat. Passing this through adopted leaves it unchanged.
json::object doubleHardwareSettings() {
    const auto channel = [](const char* uri, const char* dimension, const char* unit) {
        return json::object{
            {"uri", uri}, {"dimension", dimension}, {"unit", unit}, {"polynomial", {0.0, 1.0}}};
    };
    const char* u = "MAIN:1:POT:U~KVA:1:KVA_U";
    const char* i = "MAIN:1:POT:I~KVA:1:KVA_I";
    return json::object{
        {"sync_channels", json::array{channel(u, "voltage", "V"), channel(i, "current", "A")}},
        {"impedance_configurations",
         json::array{json::object{
             {"numerator", u}, {"denominator", i}, {"impedance_name", fmt::format("{}/{}", u, i)}}}},
        {"async_channels", json::array{}},
        {"output_potentiostats", json::array{json::object{{"uri", "MAIN:1:POT"},
                                                          {"potentiostatic_polynomial", {0.0, 1.0}},
                                                          {"galvanostatic_polynomial", {0.0, 1.0}}}}}};
}
