#pragma once

#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

#include <cstdint>
#include <vector>

#include <boost/describe/class.hpp>

// Arbitrary wave given inline: one value per period of `value_rate`, `repetitions` times. Large waves
// belong in a stored file (wave_file) because the whole list travels in the start request.
struct WaveParameters {
    double output_data_rate{};
    double value_rate{};
    std::uint64_t repetitions{1};
    double current_range{};
    std::vector<double> values;
    double bias{};

    friend bool operator==(const WaveParameters&, const WaveParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(WaveParameters, (),
                      (output_data_rate, value_rate, repetitions, current_range, values, bias))

// The wave's own XML form: doubles as "%.17g", "bias" before the list, and the list as one
// ";"-separated CDATA text in an element named "value".
void waveParametersToXml(const WaveParameters& parameters, VXml::XmlSerializer& serializer);
// The inverse of waveParametersToXml. Starts from the record's defaults; a value list holding an
// unreadable item is dropped as a whole rather than shifting the wave.
WaveParameters waveParametersFromXml(const tinyxml2::XMLElement* parameters);

template <>
template <>
void MeasurementJobTemplate<WaveParameters, &JobNames::WAVE_JOB_NAME>::SerializableParameterStruct<
    WaveParameters>::acceptSerializer(VXml::XmlSerializer& serializer) const;
template <>
template <>
std::shared_ptr<MeasurementParameters>
MeasurementJobTemplate<WaveParameters, &JobNames::WAVE_JOB_NAME>::SerializableParameterStruct<
    WaveParameters>::fromXmlElement(tinyxml2::XMLElement* element);
