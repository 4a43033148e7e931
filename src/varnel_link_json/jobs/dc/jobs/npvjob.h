#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Normal pulse voltammetry: pulses from `base_value`, each one step closer to `end_value`.
struct NpvParameters {
    double base_value{};
    double start_value{};
    double step_value{};
    double end_value{};
    double step_time{};
    double pulse_time{};
    double output_data_rate{};
    double current_range{};

    friend bool operator==(const NpvParameters&, const NpvParameters&) = default;
};
// Wire order differs from the declaration order.
BOOST_DESCRIBE_STRUCT(NpvParameters, (),
                      (output_data_rate, current_range, base_value, start_value, step_value, end_value,
                       step_time, pulse_time))
