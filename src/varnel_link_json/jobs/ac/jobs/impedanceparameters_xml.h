#pragma once

// XML form of the six impedance parameter records: top-level numbers first, the optional members, then a
// nested "frequency_range" element (generated settings, or table rows as "entry" elements). Doubles are
// written with seventeen significant digits. The readers start from a zero record, never fail and
// report nothing.

#include "json_common/job_parameters/eismultisineparametersgenerate.h"
#include "json_common/job_parameters/eismultisinetable.h"
#include "json_common/job_parameters/eisparametersfrequencytable.h"
#include "json_common/job_parameters/eisparametersgenerate.h"
#include "json_common/job_parameters/geis_vaparametersfrequencytable.h"
#include "json_common/job_parameters/geis_vaparametersgenerate.h"
#include "varnel_link_json/jobs/dc/jobs/dcparameters_xml.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <tinyxml2.h>

// Appends "frequency_range" (type "generate") with the ten generated settings in their fixed XML order,
// whatever the record's field order, and returns it so a technique can append its own settings.
template <class P>
tinyxml2::XMLElement* add_frequency_range_generate_element(const P& record,
                                                           tinyxml2::XMLElement* parameters) {
    tinyxml2::XMLElement* range = parameters->GetDocument()->NewElement("frequency_range");
    range->SetAttribute("type", "generate");
    VXml::appendTextElement(range, "min_frequency", VXml::doubleToXmlText17g(record.min_frequency));
    VXml::appendTextElement(range, "max_frequency", VXml::doubleToXmlText17g(record.max_frequency));
    VXml::appendTextElement(range, "start_frequency", VXml::doubleToXmlText17g(record.start_frequency));
    VXml::appendTextElement(range, "points_per_decade_upper",
                            VXml::unsignedToXmlText(record.points_per_decade_upper));
    VXml::appendTextElement(range, "points_per_decade_lower",
                            VXml::unsignedToXmlText(record.points_per_decade_lower));
    VXml::appendTextElement(range, "pre_duration", VXml::doubleToXmlText17g(record.pre_duration));
    VXml::appendTextElement(range, "pre_waves", VXml::unsignedToXmlText(record.pre_waves));
    VXml::appendTextElement(range, "meas_duration", VXml::doubleToXmlText17g(record.meas_duration));
    VXml::appendTextElement(range, "meas_waves", VXml::unsignedToXmlText(record.meas_waves));
    VXml::appendTextElement(range, "amplitude", VXml::doubleToXmlText17g(record.amplitude));
    parameters->InsertEndChild(range);
    return range;
}

// Reads the ten generated settings from the first "frequency_range" child (its "type" is not looked at)
// and returns that child, or null when there is none.
template <class P>
const tinyxml2::XMLElement* read_frequency_range_generate_element(P& record,
                                                                  const tinyxml2::XMLElement* parameters) {
    const tinyxml2::XMLElement* range =
        parameters != nullptr ? parameters->FirstChildElement("frequency_range") : nullptr;
    if (range == nullptr)
        return nullptr;
    VXml::value_from_xml_element(record.min_frequency, "min_frequency", range);
    VXml::value_from_xml_element(record.max_frequency, "max_frequency", range);
    VXml::value_from_xml_element(record.start_frequency, "start_frequency", range);
    readCountFromXml(record.points_per_decade_upper, "points_per_decade_upper", range);
    readCountFromXml(record.points_per_decade_lower, "points_per_decade_lower", range);
    VXml::value_from_xml_element(record.pre_duration, "pre_duration", range);
    readCountFromXml(record.pre_waves, "pre_waves", range);
    VXml::value_from_xml_element(record.meas_duration, "meas_duration", range);
    readCountFromXml(record.meas_waves, "meas_waves", range);
    VXml::value_from_xml_element(record.amplitude, "amplitude", range);
    return range;
}

void impedanceParametersToXml(const EisParametersGenerate& record, VXml::XmlSerializer& serializer);
void impedanceParametersToXml(const EisParametersFrequencyTable& record, VXml::XmlSerializer& serializer);
void impedanceParametersToXml(const EisMultisineParametersGenerate& record, VXml::XmlSerializer& serializer);
void impedanceParametersToXml(const EisMultiSineTable& record, VXml::XmlSerializer& serializer);
void impedanceParametersToXml(const GeisVaParametersGenerate& record, VXml::XmlSerializer& serializer);
void impedanceParametersToXml(const GeisVaParametersFrequencyTable& record, VXml::XmlSerializer& serializer);

// Specialised for the six records above.
template <class P> P impedanceParametersFromXml(const tinyxml2::XMLElement* parameters);
template <> EisParametersGenerate impedanceParametersFromXml(const tinyxml2::XMLElement* parameters);
template <> EisParametersFrequencyTable impedanceParametersFromXml(const tinyxml2::XMLElement* parameters);
template <> EisMultisineParametersGenerate impedanceParametersFromXml(const tinyxml2::XMLElement* parameters);
template <> EisMultiSineTable impedanceParametersFromXml(const tinyxml2::XMLElement* parameters);
template <> GeisVaParametersGenerate impedanceParametersFromXml(const tinyxml2::XMLElement* parameters);
template <> GeisVaParametersFrequencyTable impedanceParametersFromXml(const tinyxml2::XMLElement* parameters);
