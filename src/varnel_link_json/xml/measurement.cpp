/*
 * Turns a Measurement into an XML element and builds one back from an element. Writing puts the
 * hardware info first, then each dataset through a child serializer. Reading parses an optional
 * <hardware-info> and then every <dataset> in document order. Either direction stops at the first
 * dataset that fails.
 */
#include "varnel_link_json/xml/measurement.h"

#include "varnel_link_json/xml/hardwareinfo_xml.h"

#include <fmt/format.h>

namespace VXml {

void Measurement::acceptSerializer(XmlSerializer& serializer) const {
    tinyxml2::XMLElement* element = serializer.document->NewElement(XML_ELEMENT_NAME);
    if (hardware_info)
        element->InsertEndChild(hardwareInfoToXmlNode(*hardware_info, *serializer.document));
    for (const auto& dataset : datasets) {
        // Null datasets are skipped without error.
        if (!dataset)
            continue;
        XmlSerializer child = serializer.forChild();
        dataset->acceptSerializer(child);
        // A null child result marks failure. The partial element is deleted so the document keeps
        // no orphan node, and serializer.result stays unset. The child's own error is passed on
        // when it has one.
        if (child.result == nullptr) {
            serializer.document->DeleteNode(element);
            serializer.error = child.error
                                   ? std::move(child.error)
                                   : makeResourceContentError("a dataset of the measurement has no XML form");
            return;
        }
        element->InsertEndChild(child.result);
    }
    serializer.result = element;
}

std::shared_ptr<Measurement> Measurement::buildFromXmlElement(tinyxml2::XMLElement* element,
                                                              DeserializationContext& context) {
    auto measurement = std::make_shared<Measurement>();
    // An absent <hardware-info> leaves hardware_info empty. A present one that fails to parse
    // fails the whole measurement, and the fresh HardwareInfo keeps any partial read out of it.
    if (tinyxml2::XMLElement* hardware = element->FirstChildElement("hardware-info")) {
        HardwareInfo info;
        if (!hardwareInfoFromXmlNode(info, hardware)) {
            context.reportError(
                makeResourceContentError("<hardware-info> is present but could not be parsed"));
            return nullptr;
        }
        measurement->hardware_info = std::move(info);
    }
    // The index counts <dataset> elements from 0, so the first bad one is reported as "#0".
    std::size_t index = 0;
    for (tinyxml2::XMLElement* datasetElement = element->FirstChildElement("dataset");
         datasetElement != nullptr; datasetElement = datasetElement->NextSiblingElement("dataset"), ++index) {
        auto dataset = DataSet::buildFromXmlElement(datasetElement, context);
        if (!dataset) {
            context.reportError(
                makeResourceContentError(fmt::format("<dataset> #{} could not be parsed", index)));
            return nullptr;
        }
        measurement->datasets.push_back(std::move(dataset));
    }
    return measurement;
}

} // namespace VXml
