#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <boost/describe/class.hpp>

// Open circuit voltage: records the cell for at most `duration`.
struct OcvParameters {
    double duration{};
    double output_data_rate{};

    friend bool operator==(const OcvParameters&, const OcvParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(OcvParameters, (), (duration, output_data_rate))
