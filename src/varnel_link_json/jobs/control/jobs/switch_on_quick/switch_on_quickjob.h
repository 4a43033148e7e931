#pragma once

// "switch_on_quick": switches one potentiostat on without the workstation's checks; the caller
// decides how to go on. Same record layout as "switch_on".

#include "varnel_link_json/jobs/control/potentiostatcoupling.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

struct SwitchOnQuickParameters {
    std::string potentiostat;
    PotentiostatCoupling coupling{};
    double bias{};                       // volts potentiostatic, amperes galvanostatic
    std::uint64_t voltage_range_index{}; // 0 is the smallest range
    std::uint64_t compliance_range_index{};

    friend bool operator==(const SwitchOnQuickParameters&, const SwitchOnQuickParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SwitchOnQuickParameters, (),
                      (potentiostat, coupling, bias, voltage_range_index, compliance_range_index))

using SwitchOnQuickJob = MeasurementJobTemplate<SwitchOnQuickParameters, &JobNames::SWITCH_ON_QUICK_JOB_NAME>;
