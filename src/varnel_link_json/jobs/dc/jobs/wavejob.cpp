/*
 * Gives the inline wave record an XML form of its own. The scalars are written as single elements
 * and the value list as one CDATA text of ';'-joined numbers. Reading takes the scalars through
 * dcParametersFromXml and then parses the list separately. The two specialisations at the end
 * route the job template's serializer and XML reader to these functions.
 */
#include "varnel_link_json/jobs/dc/jobs/wavejob.h"

#include "varnel_link_json/jobs/dc/jobs/dcparameters_xml.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <tinyxml2.h>

#include <string>
#include <string_view>

namespace {

// Separators go only between items, so n values give n-1 semicolons. An empty list gives an empty
// string, which splitValues reads back as an empty list.
std::string joinValues(const std::vector<double>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            text += ';';
        text += VXml::doubleToXmlText17g(values[i]);
    }
    return text;
}

// Parses into a local list and assigns out only on success, so a failing item leaves out
// unchanged. Empty or whitespace-only text clears out and succeeds.
bool splitValues(std::string_view text, std::vector<double>& out) {
    std::vector<double> values;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        out.clear();
        return true;
    }
    // On the last piece find returns npos, and substr(0, npos) takes the rest of the text, so
    // "1;2" parses "1", then "2", and stops.
    while (true) {
        const std::size_t end = text.find(';');
        double value{};
        if (!VXml::parseXmlDouble(text.substr(0, end), value))
            return false;
        values.push_back(value);
        if (end == std::string_view::npos)
            break;
        // Drops the parsed piece and its ';' so the next find starts after them.
        text.remove_prefix(end + 1);
    }
    out = std::move(values);
    return true;
}

} // namespace

void waveParametersToXml(const WaveParameters& parameters, VXml::XmlSerializer& serializer) {
    tinyxml2::XMLElement* element = serializer.document->NewElement("parameters");
    VXml::appendTextElement(element, "output_data_rate",
                            VXml::doubleToXmlText17g(parameters.output_data_rate));
    VXml::appendTextElement(element, "value_rate", VXml::doubleToXmlText17g(parameters.value_rate));
    VXml::appendTextElement(element, "repetitions", VXml::unsignedToXmlText(parameters.repetitions));
    VXml::appendTextElement(element, "current_range", VXml::doubleToXmlText17g(parameters.current_range));
    VXml::appendTextElement(element, "bias", VXml::doubleToXmlText17g(parameters.bias));
    tinyxml2::XMLElement* value = serializer.document->NewElement("value");
    tinyxml2::XMLText* list = serializer.document->NewText(joinValues(parameters.values).c_str());
    list->SetCData(true);
    value->InsertEndChild(list);
    element->InsertEndChild(value);
    // The element is created by the document but not inserted anywhere here; it is handed back
    // through serializer.result.
    serializer.result = element;
}

WaveParameters waveParametersFromXml(const tinyxml2::XMLElement* parameters) {
    // The scalars share the DC reading rules; "values" has no element of its own name.
    WaveParameters record = dcParametersFromXml<WaveParameters>(parameters);
    // Guards the child lookup below against a null element.
    if (parameters == nullptr)
        return record;
    // A missing "value" element keeps the default empty list; an element without text gives a null
    // GetText, which becomes an empty view.
    if (const tinyxml2::XMLElement* value = parameters->FirstChildElement("value")) {
        const char* text = value->GetText();
        // The result is ignored: after a bad item, record.values keeps its prior contents, which
        // are empty because dcParametersFromXml skips vector members.
        splitValues(text != nullptr ? std::string_view(text) : std::string_view(), record.values);
    }
    return record;
}

template <>
template <>
void MeasurementJobTemplate<WaveParameters, &JobNames::WAVE_JOB_NAME>::SerializableParameterStruct<
    WaveParameters>::acceptSerializer(VXml::XmlSerializer& serializer) const {
    waveParametersToXml(*this, serializer);
}

template <>
template <>
std::shared_ptr<MeasurementParameters>
MeasurementJobTemplate<WaveParameters, &JobNames::WAVE_JOB_NAME>::SerializableParameterStruct<
    WaveParameters>::fromXmlElement(tinyxml2::XMLElement* element) {
    return std::make_shared<SerializableParameterStruct<WaveParameters>>(waveParametersFromXml(element));
}
