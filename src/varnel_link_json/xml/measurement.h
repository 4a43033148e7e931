#pragma once

// The payload of a measurement file: the result datasets of a measurement, DC and impedance mixed, in
// file order, written as <varnel-measurement> with one <dataset> child each.
// The hardware information of the workstation (<hardware-info>) is not kept yet: a file's element is
// skipped on reading.

#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <memory>
#include <vector>

namespace VXml {

class Measurement : public XmlSerializable {
public:
    static constexpr const char* XML_ELEMENT_NAME = "varnel-measurement";

    Measurement() = default;
    explicit Measurement(std::vector<std::shared_ptr<DataSet>> datasets) : datasets(std::move(datasets)) {}

    // A dataset that refuses to be written refuses the whole measurement (no element, its reason in
    // serializer.error). Null entries are skipped.
    void acceptSerializer(XmlSerializer& serializer) const override;
    static std::shared_ptr<Measurement> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                            DeserializationContext& context);

    std::vector<std::shared_ptr<DataSet>> datasets; // never modified through the measurement
};

} // namespace VXml
