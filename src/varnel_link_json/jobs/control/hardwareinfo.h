#pragma once

// The workstation's device tree as the "get_hardware_info" job reports it: its identity, every signal path
// with its gain and filter ranges, every potentiostat with its ranges, and every installed card. The
// library only stores, copies and writes these records; it interprets none of the texts.
//
// The records are described: member names are the JSON keys and the XML names, member order is the
// reading order. Note "serialnumber" in PotentiostatInfo and CardInfo against "serial_number" in
// WorkstationInfo. Every member is value-initialised. Depends on WorkstationInfo and Boost.Describe only.

#include "json_common/configuration/device/workstation_info.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct GainRange {
    std::int32_t index{};
    bool enabled{};
    double nominal_gain{};

    friend bool operator==(const GainRange&, const GainRange&) = default;
};
BOOST_DESCRIBE_STRUCT(GainRange, (), (index, enabled, nominal_gain))

struct FilterRange {
    std::int32_t index{};
    bool enabled{};
    double frequency{};

    friend bool operator==(const FilterRange&, const FilterRange&) = default;
};
BOOST_DESCRIBE_STRUCT(FilterRange, (), (index, enabled, frequency))

struct CurrentRange {
    std::int32_t index{};
    bool enabled{};
    double current{};    // maximum current of the range
    double resistance{}; // nominal shunt resistance

    friend bool operator==(const CurrentRange&, const CurrentRange&) = default;
};
BOOST_DESCRIBE_STRUCT(CurrentRange, (), (index, enabled, current, resistance))

struct VoltageRange {
    std::int32_t index{};
    double voltage{};

    friend bool operator==(const VoltageRange&, const VoltageRange&) = default;
};
BOOST_DESCRIBE_STRUCT(VoltageRange, (), (index, voltage))

struct BandwidthRange {
    std::int32_t index{};
    bool enabled{};

    friend bool operator==(const BandwidthRange&, const BandwidthRange&) = default;
};
BOOST_DESCRIBE_STRUCT(BandwidthRange, (), (index, enabled))

struct ComplianceRange {
    std::int32_t index{};
    double compliance{};

    friend bool operator==(const ComplianceRange&, const ComplianceRange&) = default;
};
BOOST_DESCRIBE_STRUCT(ComplianceRange, (), (index, compliance))

// One signal path (measurement channel).
struct PathInfo {
    std::string url;
    std::string urn;
    std::string sampling; // "simultan", "acq" or "high_precision" as reported
    std::string source;   // "shunt", "voltage" or "input" as reported
    double relevance{};   // 1.0 best, 0 worst
    std::vector<GainRange> gain_ranges;
    std::vector<FilterRange> filter_ranges;

    friend bool operator==(const PathInfo&, const PathInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(PathInfo, (), (url, urn, sampling, source, relevance, gain_ranges, filter_ranges))

struct PotentiostatInfo {
    std::string url;
    std::string urn;
    std::string identifier;
    std::string serialnumber;
    std::string software;
    bool has_calibration_data{}; // without calibration data no measurement is possible
    std::int32_t dac_resolution{};
    std::vector<CurrentRange> current_ranges;
    std::vector<VoltageRange> voltage_ranges;
    std::vector<BandwidthRange> bandwidth_ranges;
    std::vector<ComplianceRange> compliance_ranges;

    friend bool operator==(const PotentiostatInfo&, const PotentiostatInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(PotentiostatInfo, (),
                      (url, urn, identifier, serialnumber, software, has_calibration_data, dac_resolution,
                       current_ranges, voltage_ranges, bandwidth_ranges, compliance_ranges))

struct CardInfo {
    std::string name;
    std::string symbol;
    std::string serialnumber;
    std::string firmware;
    std::string hardware;

    friend bool operator==(const CardInfo&, const CardInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(CardInfo, (), (name, symbol, serialnumber, firmware, hardware))

struct HardwareInfo {
    WorkstationInfo workstation;
    std::vector<PathInfo> paths;
    std::vector<PotentiostatInfo> potentiostats;
    std::vector<CardInfo> cards;

    friend bool operator==(const HardwareInfo&, const HardwareInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(HardwareInfo, (), (workstation, paths, potentiostats, cards))
