#pragma once
// The submodule `xml`: its records (xml_wrap.cpp), the exporter (xml_exporter_wrap.cpp) and the importer
// (xml_importer_wrap.cpp), registered by the module body in that order.

#include "registrations.h"

#include "varnel_link_json/xml/xmlserializable.h"

#include <memory>

namespace [[gnu::visibility("hidden")]] varnel_py {

// An import result as Python holds it: the object through its XML base (Python sees its most derived
// class) and the file's information block.
struct PyImportedFile {
    std::shared_ptr<VXml::XmlSerializable> object;
    VXml::VarnelFileInfo file_info;
};

// The object as its most derived Python class. The holder handed over must point to the most derived
// object: a holder of the XML base (not the first base of a dataset) would keep a shifted pointer.
py::object serializableToPython(const std::shared_ptr<VXml::XmlSerializable>& object);

} // namespace varnel_py
