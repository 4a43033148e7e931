/*
 * Declares the steady-stairs parameter record as plain, value-initialised fields. Its
 * Boost.Describe list lets the generic walkers find each member by name.
 */
#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Slow steps that end early once the measured quantity has settled below `stability_tolerance` per second.
struct SteadyStairsParameters {
    double start_value{};
    double end_value{};
    double step_time{};
    double step_height{};
    double hold_time{};
    double stability_tolerance{};
    double output_data_rate{};
    bool autorange{};
    double current_range{};

    // This checks every field for exact equality, so a double that changes slightly through text
    // compares unequal.
    friend bool operator==(const SteadyStairsParameters&, const SteadyStairsParameters&) = default;
};
// Listed in declaration order.
BOOST_DESCRIBE_STRUCT(SteadyStairsParameters, (),
                      (start_value, end_value, step_time, step_height, hold_time, stability_tolerance,
                       output_data_rate, autorange, current_range))
