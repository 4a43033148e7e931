#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Differential pulse voltammetry: a staircase with one pulse per step.
struct DpvParameters {
    double start_value{};
    double step_value{};
    double pulse_value{};
    double end_value{};
    double step_time{};
    double pulse_time{};
    bool invert_pulse{};
    double output_data_rate{};
    double current_range{};

    friend bool operator==(const DpvParameters&, const DpvParameters&) = default;
};
// Wire order differs from the declaration order.
BOOST_DESCRIBE_STRUCT(DpvParameters, (),
                      (output_data_rate, current_range, start_value, step_value, pulse_value, invert_pulse,
                       end_value, step_time, pulse_time))
