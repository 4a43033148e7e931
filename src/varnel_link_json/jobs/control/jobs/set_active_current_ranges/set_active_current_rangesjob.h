#pragma once

// "set_active_current_ranges": the current ranges (shunts) a potentiostat may use; an empty list
// allows all. Has no XML form.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct SetActiveCurrentRangesParameters {
    std::string potentiostat;
    std::vector<std::uint64_t> indexes;

    friend bool operator==(const SetActiveCurrentRangesParameters&,
                           const SetActiveCurrentRangesParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetActiveCurrentRangesParameters, (), (potentiostat, indexes))

using SetActiveCurrentRangesJob =
    MeasurementJobTemplate<SetActiveCurrentRangesParameters, &JobNames::SET_ACTIVE_CURRENT_RANGES_JOB_NAME>;
