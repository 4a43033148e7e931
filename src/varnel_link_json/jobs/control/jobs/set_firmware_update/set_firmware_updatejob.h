#pragma once

// "set_firmware_update": installs a firmware file uploaded before as a FIRMWARE_UPDATE resource,
// applied at the next reboot. The id is not checked here. Has no XML form.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct SetFirmwareUpdateParameters {
    std::string resource_id;

    friend bool operator==(const SetFirmwareUpdateParameters&, const SetFirmwareUpdateParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetFirmwareUpdateParameters, (), (resource_id))

using SetFirmwareUpdateJob =
    MeasurementJobTemplate<SetFirmwareUpdateParameters, &JobNames::SET_FIRMWARE_UPDATE_JOB_NAME>;
