#pragma once

// "set_cable_options": cable options of a potentiostat; the additional counter-electrode cable
// capacitance is in farads (105 pF per metre of standard cable).

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct SetCableOptionsParameters {
    std::string potentiostat;
    double additional_ce_capacitance{};

    friend bool operator==(const SetCableOptionsParameters&, const SetCableOptionsParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetCableOptionsParameters, (), (potentiostat, additional_ce_capacitance))

using SetCableOptionsJob =
    MeasurementJobTemplate<SetCableOptionsParameters, &JobNames::SET_CABLE_OPTIONS_JOB_NAME>;
