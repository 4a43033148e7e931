#pragma once

// "set_hardware_property": writes one property of one device ("DXP:1", "DIGITAL_OUT"). The value is
// sent by its held alternative: a double stays a floating-point number even when whole.

#include "varnel_link_json/jobs/control/hardwareproperty.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct SetHardwarePropertyParameters {
    std::string uri;
    std::string key;
    HardwarePropertyValue value;

    friend bool operator==(const SetHardwarePropertyParameters&,
                           const SetHardwarePropertyParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetHardwarePropertyParameters, (), (uri, key, value))

using SetHardwarePropertyJob =
    MeasurementJobTemplate<SetHardwarePropertyParameters, &JobNames::SET_HARDWARE_PROPERTY_JOB_NAME>;
