/*
 * Holds the fixed texts for dataset column names and their units as static constexpr C strings, so
 * no initialisation order is involved. TrackNames and UnitNames pair up by member name. UnitNames
 * has no PHASE, DC or AMPLITUDE member; phase has PHASE_RAD instead, and filter has both FILTER
 * and FILTER_HZ. Several columns have an empty unit text.
 */
#pragma once

// The column names of dataset tracks and their units, as the workstation names them. The impedance dataset
// finds its meta and impedance columns by these names.

struct TrackNames {
    static constexpr const char* TIME = "time";
    static constexpr const char* VOLTAGE = "voltage";
    static constexpr const char* CURRENT = "current";
    static constexpr const char* FREQUENCY = "frequency";
    static constexpr const char* PERIODS = "periods";
    // The bars are part of the name, so a lookup must use this exact text and not "impedance".
    static constexpr const char* IMPEDANCE_ABSOLUTE = "|impedance|";
    static constexpr const char* PHASE = "phase";
    static constexpr const char* IMPEDANCE_ERROR = "impedance error";
    static constexpr const char* PHASE_ERROR = "phase error";
    static constexpr const char* IMPEDANCE_DRIFT = "impedance drift";
    static constexpr const char* PHASE_DRIFT = "phase drift";
    static constexpr const char* DC = "dc";
    static constexpr const char* AMPLITUDE = "amplitude";
    static constexpr const char* GAIN = "gain";
    static constexpr const char* FILTER = "filter";
    static constexpr const char* THD = "thd";
    static constexpr const char* DRIFT = "drift";
    static constexpr const char* SHUNT = "shunt";
    static constexpr const char* BANDWITH = "bandwith"; // the workstation's spelling
    static constexpr const char* WAVE_ID = "wave_id";
    static constexpr const char* WAVE_SIZE = "wave_size";
};

// Each member has the name of the TrackNames entry it goes with, so a column and its unit are
// picked by the same member name.
struct UnitNames {
    static constexpr const char* TIME = "s";
    static constexpr const char* VOLTAGE = "V";
    static constexpr const char* CURRENT = "A";
    static constexpr const char* FREQUENCY = "Hz";
    static constexpr const char* PERIODS = "";
    static constexpr const char* IMPEDANCE_ABSOLUTE = "\u2126"; // OHM SIGN, not the Greek capital omega
    // Only a radian unit is offered for the phase column.
    static constexpr const char* PHASE_RAD = "rad";
    static constexpr const char* IMPEDANCE_ERROR = "";
    static constexpr const char* PHASE_ERROR = "";
    static constexpr const char* IMPEDANCE_DRIFT = "";
    static constexpr const char* PHASE_DRIFT = "";
    static constexpr const char* GAIN = "";
    static constexpr const char* FILTER = "";
    // Both an empty filter unit and Hz are offered; the caller chooses one.
    static constexpr const char* FILTER_HZ = "Hz";
    static constexpr const char* THD = "%";
    static constexpr const char* DRIFT = "1/period";
    static constexpr const char* SHUNT = "";
    static constexpr const char* BANDWITH = "";
    static constexpr const char* WAVE_ID = "";
    static constexpr const char* WAVE_SIZE = "";
};
