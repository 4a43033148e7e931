#pragma once

// "set_voltage_range": selects the voltage range of a potentiostat that is switched off (normally
// the range is chosen when switching on). Has no XML form.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

struct SetVoltageRangeParameters {
    std::string potentiostat;
    std::uint64_t index{}; // 0 is the smallest range

    friend bool operator==(const SetVoltageRangeParameters&, const SetVoltageRangeParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetVoltageRangeParameters, (), (potentiostat, index))

using SetVoltageRangeJob =
    MeasurementJobTemplate<SetVoltageRangeParameters, &JobNames::SET_VOLTAGE_RANGE_JOB_NAME>;
