// Job scripts of the control and query jobs (and the filter-usage service job) for the workstation double.
// Each script refuses a start request whose "parameters" differ in key order or value kind from what the
// library must send, keeps a small device state (potentiostats switched on, gains, properties, clock),
// and answers with the result the job type reports. A reboot closes the connection about a second after
// its JOB_DONE, as the workstation does.
//
// For the readers' error paths, malformedControlResults lists results of the wrong shape per result type,
// and controlScriptWithResult gives a script that answers with a chosen result.
// Depends on the double's JSON layer.
#pragma once

#include "support/jsonworkstation.h"

#include <boost/json/error.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <string>
#include <vector>

// The wire types that have a script here.
const std::vector<std::string>& controlJobTypes();

// Installs every script on one instance; they share one device state.
void installControlScripts(JsonWorkstation& station);
// Registers them for every instance made afterwards (the double's executable calls this at start).
void registerControlScripts();

// The script of `type` (request checks included) answering with `result` whatever the device state.
JobScript controlScriptWithResult(const std::string& type, boost::json::value result);

// The device tree "get_hardware_info" reports.
boost::json::object doubleHardwareInfo();

// How long after the reboot job's JOB_DONE the double closes the connection.
inline constexpr std::chrono::milliseconds REBOOT_CLOSE_DELAY{1000};

// One result of the wrong shape and the conversion error it must produce.
struct MalformedResult {
    std::string what;
    boost::json::value result;
    boost::json::error error;
};
// The malformed variants for a result type ("switch_on", "get_adc_state", "get_potentiostat_state",
// "get_hardware_info", the filter-usage type); empty for the types whose readers never fail.
std::vector<MalformedResult> malformedControlResults(const std::string& type);

// Results the reader of a result type must ignore, leaving its stored result (no "result" object at all,
// one that is no object, and for "get_date_time", "get_hardware_property" and "measure_integral" a value
// of a kind they do not take).
std::vector<boost::json::value> ignoredControlResults(const std::string& type);
