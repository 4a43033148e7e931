// Job scripts of the hardware-settings, calibration and mesh-file jobs for the workstation double. Each
// refuses a start request whose "parameters" differ in key order or value kind from the wire form, and
// keeps a small device state: the sampling configuration (reported back split into synchronous and
// asynchronous channels, impedances named, unavailable potentiostats marked "nc:"), the calibration data
// items written so far, and the calibration mesh file. Calibrate and set_calibration_data stream
// impedance live data while they run. The mesh file goes out in base64, on one line or wrapped at 76
// characters.
// Depends on the double's JSON layer and the control scripts (the set_hardware_settings request check).
#pragma once

#include "support/jsonworkstation.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The wire types that have a script here.
const std::vector<std::string>& calibrationJobTypes();

// How many impedance live-data rows calibrate and set_calibration_data stream.
inline constexpr std::size_t CALIBRATION_LIVE_ROWS = 3;

// The state the scripts share.
class CalibrationDevice {
public:
    // The stored mesh file (bytes) and how get_mesh_json_file encodes it.
    virtual std::string mesh() const = 0;
    virtual void setMesh(std::string bytes) = 0;
    virtual void setMeshWrapped(bool wrapped) = 0;
    virtual ~CalibrationDevice() = default;
};

// Installs every script on one instance (after the control scripts: set_hardware_settings is replaced by
// one that remembers the configuration) and returns their shared state.
std::shared_ptr<CalibrationDevice> installCalibrationScripts(JsonWorkstation& station);

// The script of `type` (request checks included) answering with `result` whatever the device state.
JobScript calibrationScriptWithResult(const std::string& type, boost::json::value result);

// The configuration get_hardware_settings reports before any set_hardware_settings: the main
// potentiostat's voltage and current channel, the impedance between them, the main potentiostat.
boost::json::object doubleHardwareSettings();
