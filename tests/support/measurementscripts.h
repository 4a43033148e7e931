// Job scripts of every DC and impedance technique for the workstation double. Each script refuses a start
// request whose "parameters" differ in key order or value kind from what the library must send (the
// refusal names the first difference), then streams plausible live data: DC header, rows in two events
// and the end, storing the same data as the job's DC result; or the impedance header, one wave fragment
// and one row per frequency point, the end, and the same data as the job's impedance result.
//
// The data are computed from the parameters sent (a sweep between the technique's values across a 1 kOhm
// resistor; an R-C element for impedance), so tests can predict them with the functions below.
// Depends on the double's JSON layer and the library's header records.
#pragma once

#include "support/jsonworkstation.h"

#include "json_common/protocol/livedataheader.h"
#include "json_common/protocol/livedataheadereis.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"

#include <boost/json/object.hpp>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

// The wire types that have a script here.
const std::vector<std::string>& measurementJobTypes();

// Installs every technique's script on one instance.
void installMeasurementScripts(JsonWorkstation& station);
// Registers them for every instance made afterwards (the double's executable calls this at start).
void registerMeasurementScripts();

// What the DC scripts stream for a job type and its parameters: the header and the rows (time, potential,
// current), also stored as the job's result.
LiveDataHeader measurementDcHeader(const std::string& type);
std::vector<std::vector<double>> measurementDcRows(const std::string& type,
                                                   const boost::json::object& parameters);

// What the impedance scripts stream and store, in the layout of the protocol version the double reports:
// versions 1 to 9 have no wave columns and one wave per row in the stored result; 0 and 10 on have the
// "wave_id" and "wave_size" columns and a table of distinct waves (multisine rows share them in pairs,
// only the first row of a wave carries its samples live).
struct MeasurementEisData {
    LiveDataHeaderEis header;
    std::vector<LiveDataRowEis> rows;
};
bool measurementEisHasWaveTable(std::uint64_t protocolVersion);
LiveDataHeaderEis measurementEisHeader(std::uint64_t protocolVersion);
MeasurementEisData measurementEisData(const std::string& type, const boost::json::object& parameters,
                                      std::uint64_t protocolVersion);
// The LIVE_DATA_ROW_EIS event body that streams one row.
boost::json::object measurementEisRowEvent(const LiveDataRowEis& row);
// The stored result: meta, impedance, sync path, async path and potentiostat columns, then the waves.
std::string measurementEisPayload(const MeasurementEisData& data, std::uint64_t protocolVersion);
// The frequency points derived from the parameters.
std::vector<double> measurementEisFrequencies(const std::string& type, const boost::json::object& parameters);
// The impedance of the simulated element at a frequency.
std::complex<double> measurementEisImpedance(double frequency);
