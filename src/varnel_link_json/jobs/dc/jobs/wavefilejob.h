#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <cstdint>
#include <string>

#include <boost/describe/class.hpp>

// Arbitrary wave whose values sit in a file stored on the workstation; `resource_id` is passed through
// unchecked, the workstation reads the file.
struct WaveFileParameters {
    double output_data_rate{};
    double value_rate{};
    std::uint64_t repetitions{1};
    double current_range{};
    std::string resource_id;
    double bias{0.0};

    friend bool operator==(const WaveFileParameters&, const WaveFileParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(WaveFileParameters, (),
                      (output_data_rate, value_rate, repetitions, current_range, resource_id, bias))

// Read with the DC rules, under which a broken "repetitions" reads 0 rather than its default 1.
template <>
template <>
std::shared_ptr<MeasurementParameters>
MeasurementJobTemplate<WaveFileParameters, &JobNames::WAVE_FILE_JOB_NAME>::SerializableParameterStruct<
    WaveFileParameters>::fromXmlElement(tinyxml2::XMLElement* element);
