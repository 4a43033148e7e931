#pragma once

// The <hardware-info> element of measurement files: the workstation's device tree with every value as an
// attribute. Described records become elements whose scalar members are attributes and whose list members
// are container elements; a container's entries are named after it without its last letter ("paths" holds
// "path" elements).

#include "varnel_link_json/jobs/control/hardwareinfo.h"

#include <tinyxml2.h>

namespace VXml {

// A new unattached "hardware-info" element in `doc`.
tinyxml2::XMLElement* hardwareInfoToXmlNode(const HardwareInfo& info, tinyxml2::XMLDocument& doc);
// Reads the "hardware-info" element itself. True when the workstation and the three lists were all read;
// a part that failed keeps its previous content, so callers wanting all or nothing read into a fresh value.
bool hardwareInfoFromXmlNode(HardwareInfo& info, tinyxml2::XMLElement* element);

// Instantiated for HardwareInfo, WorkstationInfo, and the lists of the device records and their ranges.
template <class T>
tinyxml2::XMLElement* described_object_to_element(const T& value, const char* name,
                                                  tinyxml2::XMLDocument& doc);
// Reads the first child `name` of `parent`; a record with a null name reads `parent` itself.
template <class T>
bool described_object_from_element(T& target, const char* name, tinyxml2::XMLElement* parent);

} // namespace VXml
