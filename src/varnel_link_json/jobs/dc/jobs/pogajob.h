#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Potentiostatic or galvanostatic hold of `bias` for at most `duration`.
struct PogaParameters {
    double bias{};
    double duration{};
    double output_data_rate{};
    bool autorange{};
    double current_range{};

    friend bool operator==(const PogaParameters&, const PogaParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(PogaParameters, (), (bias, duration, output_data_rate, autorange, current_range))
