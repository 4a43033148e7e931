#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Cyclic voltammetry. Values are potentials or currents by the mode the potentiostat was switched on in;
// `num_cycles` is a double because half cycles (2.5) are valid.
struct CvParameters {
    double start_value{};
    double first_vertex{};
    double second_vertex{};
    double end_value{};
    double scan_rate{};
    double output_data_rate{};
    double num_cycles{};
    bool autorange{};
    double current_range{};
    bool turn_limit_check{};
    double upper_turn_boundary{};
    double lower_turn_boundary{};
    double step_height{};
    double ir_drop{};

    friend bool operator==(const CvParameters&, const CvParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(CvParameters, (),
                      (start_value, first_vertex, second_vertex, end_value, scan_rate, output_data_rate,
                       num_cycles, autorange, current_range, turn_limit_check, upper_turn_boundary,
                       lower_turn_boundary, step_height, ir_drop))
