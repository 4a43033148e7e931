#pragma once

// "set_date_time": sets the workstation's clock. `datetime` is passed unchanged; the workstation
// expects ISO 8601 without a time zone ("2025-01-01T00:00:00").

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct SetDateTimeParameters {
    std::string datetime;

    friend bool operator==(const SetDateTimeParameters&, const SetDateTimeParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetDateTimeParameters, (), (datetime))

using SetDateTimeJob = MeasurementJobTemplate<SetDateTimeParameters, &JobNames::SET_DATETIME_NAME>;
