#pragma once

// "get_hardware_property": reads one property of one device back. The value keeps the kind the
// workstation sent: a whole number within 32 bits becomes the int, any other number the double.

#include "varnel_link_json/jobs/control/hardwareproperty.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct GetHardwarePropertyParameters {
    std::string uri; // device locator such as "DXP:1"
    std::string key; // property key such as "DIGITAL_OUT"

    friend bool operator==(const GetHardwarePropertyParameters&,
                           const GetHardwarePropertyParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(GetHardwarePropertyParameters, (), (uri, key))

class GetHardwarePropertyJob
    : public SingleValueMeasurementJobTemplate<HardwarePropertyValue, GetHardwarePropertyParameters,
                                               &JobNames::GET_HARDWARE_PROPERTY_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // Takes "result"."value" when it is a flag, number or text; null, arrays, objects and a missing value
    // leave the stored one.
    void extractJobResult(const boost::json::object& message) override;
};
