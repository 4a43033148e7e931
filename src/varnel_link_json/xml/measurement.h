#pragma once

// The payload of a measurement file: the workstation's hardware information when recorded, then the
// result datasets of a measurement, DC and impedance mixed, in file order, written as
// <varnel-measurement> with an optional <hardware-info> child and one <dataset> child each.

#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/jobs/control/hardwareinfo.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <memory>
#include <optional>
#include <vector>

namespace VXml {

class Measurement : public XmlSerializable {
public:
    static constexpr const char* XML_ELEMENT_NAME = "varnel-measurement";

    Measurement() = default;
    // Two constructors rather than a defaulted argument: moving an empty optional in makes GCC 12 at -O1
    // report its payload as uninitialized (a false positive).
    explicit Measurement(std::vector<std::shared_ptr<DataSet>> datasets) : datasets(std::move(datasets)) {}
    explicit Measurement(std::vector<std::shared_ptr<DataSet>> datasets,
                         std::optional<HardwareInfo> hardware_info)
        : datasets(std::move(datasets)), hardware_info(std::move(hardware_info)) {}

    // A dataset that refuses to be written refuses the whole measurement (no element, its reason in
    // serializer.error). Null entries are skipped.
    void acceptSerializer(XmlSerializer& serializer) const override;
    static std::shared_ptr<Measurement> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                            DeserializationContext& context);

    std::vector<std::shared_ptr<DataSet>> datasets; // never modified through the measurement
    std::optional<HardwareInfo> hardware_info;      // absent when not recorded
};

} // namespace VXml
