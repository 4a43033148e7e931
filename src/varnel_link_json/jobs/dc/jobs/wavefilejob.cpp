/*
 * Reads the wave-file record through dcParametersFromXml, so resource_id goes through the generic
 * element reader and repetitions follows the DC count rule.
 */
#include "varnel_link_json/jobs/dc/jobs/wavefilejob.h"

#include "varnel_link_json/jobs/dc/jobs/dcparameters_xml.h"

template <>
template <>
std::shared_ptr<MeasurementParameters>
MeasurementJobTemplate<WaveFileParameters, &JobNames::WAVE_FILE_JOB_NAME>::SerializableParameterStruct<
    WaveFileParameters>::fromXmlElement(tinyxml2::XMLElement* element) {
    return std::make_shared<SerializableParameterStruct<WaveFileParameters>>(
        dcParametersFromXml<WaveFileParameters>(element));
}
