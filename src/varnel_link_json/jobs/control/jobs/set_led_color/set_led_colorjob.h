#pragma once

// "set_led_color": colour of the lower RGB LED (the only one that can be set). Components outside
// 0..255 are refused when read (JSON) or ignored (XML), never cut to their low bits.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>

struct SetLedColorParameters {
    std::uint8_t red{};
    std::uint8_t green{};
    std::uint8_t blue{};

    friend bool operator==(const SetLedColorParameters&, const SetLedColorParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetLedColorParameters, (), (red, green, blue))

using SetLedColorJob = MeasurementJobTemplate<SetLedColorParameters, &JobNames::SET_LED_COLOR_JOB_NAME>;
