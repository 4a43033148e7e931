/*
 * Declares the parameter record of the fast cycling technique as a value-initialised struct with
 * defaulted equality. It is described with Boost.Describe so that the generic readers and writers
 * can walk its members by name.
 */
#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Charge/discharge cycling inside one job, so no dead time falls between the steps.
struct FastCyclingParameters {
    double first_step{};
    double second_step{};
    double end_value{};
    double step_time{};
    double output_data_rate{};
    double num_cycles{};
    bool autorange{};
    double current_range{};
    bool turn_limit_check{};
    double upper_turn_boundary{};
    double lower_turn_boundary{};

    // Every field is compared, and doubles compare by value, so a NaN field keeps a record from
    // ever equalling itself.
    friend bool operator==(const FastCyclingParameters&, const FastCyclingParameters&) = default;
};
// The readers look up each member by child name, so the order listed here does not affect reading.
BOOST_DESCRIBE_STRUCT(FastCyclingParameters, (),
                      (first_step, second_step, end_value, step_time, output_data_rate, num_cycles, autorange,
                       current_range, turn_limit_check, upper_turn_boundary, lower_turn_boundary))
