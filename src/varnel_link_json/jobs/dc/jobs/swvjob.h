#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Square wave voltammetry: a staircase plus a rectangular pulse pair per `period`.
struct SwvParameters {
    double start_value{};
    double step_value{};
    double amplitude{};
    double end_value{};
    double period{};
    double output_data_rate{};
    double current_range{};

    friend bool operator==(const SwvParameters&, const SwvParameters&) = default;
};
// Wire order differs from the declaration order.
BOOST_DESCRIBE_STRUCT(SwvParameters, (),
                      (output_data_rate, current_range, start_value, step_value, amplitude, end_value,
                       period))
