#pragma once

// "switch_on": switches one potentiostat on. The workstation checks that the set point was reached
// and that voltage and current are within the potentiostat's ranges, and switches it off again when not;
// the result says what was applied.

#include "varnel_link_json/jobs/control/potentiostatcoupling.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

struct SwitchOnParameters {
    std::string potentiostat;
    PotentiostatCoupling coupling{};
    double bias{};                       // volts potentiostatic, amperes galvanostatic
    std::uint64_t voltage_range_index{}; // 0 is the smallest range
    std::uint64_t compliance_range_index{};

    friend bool operator==(const SwitchOnParameters&, const SwitchOnParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SwitchOnParameters, (),
                      (potentiostat, coupling, bias, voltage_range_index, compliance_range_index))

struct SwitchOnInfo {
    double applied_bias{}; // scaled with the polynomial of the hardware settings
    double voltage{};      // output voltage, without polynomial
    double current{};      // output current, without polynomial

    friend bool operator==(const SwitchOnInfo&, const SwitchOnInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(SwitchOnInfo, (), (applied_bias, voltage, current))

class SwitchOnJob : public SingleValueMeasurementJobTemplate<SwitchOnInfo, SwitchOnParameters,
                                                             &JobNames::SWITCH_ON_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    void extractJobResult(const boost::json::object& message) override;
};
