// Job scripts of every DC and impedance technique for the workstation double. Each script refuses a start
// request whose "parameters" differ in key order or value kind from what the library must send (the
// refusal names the first difference), then streams plausible live data: DC header, rows in two events
// and the end, storing the same data as the job's DC result; or the impedance header, one wave fragment,
// one row per frequency point and the end.
//
// The data are computed from the parameters sent (a sweep between the technique's values across a 1 kOhm
// resistor; an R-C element for impedance), so tests can predict them with the functions below.
// Depends on the double's JSON layer and the library's header records.
#pragma once

#include "support/jsonworkstation.h"

#include "json_common/protocol/livedataheader.h"
#include "json_common/protocol/livedataheadereis.h"

#include <boost/json/object.hpp>

#include <complex>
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

// What the impedance scripts stream: the header, and the frequency points derived from the parameters.
LiveDataHeaderEis measurementEisHeader();
std::vector<double> measurementEisFrequencies(const std::string& type, const boost::json::object& parameters);
// The impedance of the simulated element at a frequency.
std::complex<double> measurementEisImpedance(double frequency);
