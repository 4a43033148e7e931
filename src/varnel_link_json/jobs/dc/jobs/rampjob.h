#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Linear sweep / staircase from `start_value` to `end_value`.
struct RampParameters {
    double start_value{};
    double end_value{};
    double scan_rate{};
    double step_height{};
    double output_data_rate{};
    bool autorange{};
    double current_range{};

    friend bool operator==(const RampParameters&, const RampParameters&) = default;
};
// The wire order puts the rate and range first; it is not the declaration order.
BOOST_DESCRIBE_STRUCT(RampParameters, (),
                      (output_data_rate, current_range, start_value, end_value, scan_rate, step_height,
                       autorange))
