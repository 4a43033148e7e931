// The records of the submodule `xml`: format versions, the common base of everything written as XML, the
// import result, the file-information block and the measurement payload.

#include "xml_registrations.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/xmlformatversion.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Never instantiated from Python (no constructor): the XML form of an object is always its native one.
class PyXmlSerializable : public VXml::XmlSerializable {
public:
    // The alias overrides acceptSerializer with an empty body, so it writes nothing into the
    // serializer it is given.
    void acceptSerializer(VXml::XmlSerializer&) const override {}
};

using VXml::Measurement;
using VXml::VarnelFileInfo;

// def_property_readonly_static passes the class object as the ignored py::object parameter, so
// XmlFormatVersion.CURRENT reads the C++ constant on every access.
void registerFormatVersion(py::module_& xml) {
    py::class_<VXml::XmlFormatVersion>(xml, "XmlFormatVersion", R"(
    The XML file format version range this library supports.
)")
        .def_property_readonly_static(
            "CURRENT", [](const py::object&) { return VXml::XmlFormatVersion::CURRENT; },
            "\n    The file format version this library writes.\n")
        .def_property_readonly_static(
            "MINIMUM_SUPPORTED", [](const py::object&) { return VXml::XmlFormatVersion::MINIMUM_SUPPORTED; },
            "\n    The oldest file format version this library can read.\n")
        .def_static("is_supported", &VXml::XmlFormatVersion::isSupported, py::arg("raw_version"), R"(
    Whether a file format version can be read by this library.

    :param raw_version: value of the ``file-version`` element of a file
    :returns: True if the version is within the supported range
)")
        .def_static("supported_range", &VXml::XmlFormatVersion::supportedRange, R"(
    The supported file format version range, for messages.

    :returns: the range as text, e.g. "1..3"
)");
}

// Registered with no constructor, so instances come only from the importer's results. file_info is
// returned by reference with reference_internal: edits through it change the stored block, and the
// returned object keeps the ImportedFile alive.
void registerImportedFile(py::module_& xml) {
    py::class_<varnel_py::PyImportedFile>(xml, "ImportedFile", R"(
    An object read from a Varnel XML file, together with the file's metadata.

    Returned by every :class:`varnel_link.xml.VXmlImporter` import method.
)")
        .def_property_readonly(
            "object",
            [](const varnel_py::PyImportedFile& file) {
                // Returns the most derived Python class on every read, not the stored base holder;
                // a null object gives None.
                return varnel_py::serializableToPython(file.object);
            },
            "\n    The imported object.\n")
        .def_property_readonly(
            "file_info", [](varnel_py::PyImportedFile& file) -> VarnelFileInfo& { return file.file_info; },
            py::return_value_policy::reference_internal,
            "\n    The ``<varnel-fileinfo>`` block of the file it came from.\n");
}

// VarnelFileInfo is a Python subclass of XmlSerializable with a shared_ptr holder, the same holder
// read_file_info returns. Its fields are read-write attributes bound directly to the struct
// members, and XML_ELEMENT_NAME is copied into a std::string before it is returned.
void registerFileInfo(py::module_& xml) {
    py::class_<VarnelFileInfo, VXml::XmlSerializable, std::shared_ptr<VarnelFileInfo>>(xml, "VarnelFileInfo")
        .def(py::init<>())
        .def_property_readonly_static(
            "XML_ELEMENT_NAME",
            [](const py::object&) { return std::string(VarnelFileInfo::XML_ELEMENT_NAME); })
        .def_property_readonly_static("INVALID_FILE_VERSION",
                                      [](const py::object&) { return VarnelFileInfo::INVALID_FILE_VERSION; })
        .def_readwrite("type", &VarnelFileInfo::type)
        .def_readwrite("file_version", &VarnelFileInfo::file_version, "")
        .def_readwrite("creation_timestamp", &VarnelFileInfo::creation_timestamp)
        .def_readwrite("generator", &VarnelFileInfo::generator)
        .def_readwrite("generator_version", &VarnelFileInfo::generator_version)
        .def_readwrite("comment", &VarnelFileInfo::comment);
}

// Constructor docstrings; kWithDatasetDoc and kWithBothDoc each serve both the EIS and the DC
// overload.
constexpr const char* kWithHardwareInfoDoc = R"(
    Create an XML measurement with a hardware info

    :param hardware_info: :class:`varnel_link.HardwareInfo` object to be included in the XML file
)";
constexpr const char* kWithDatasetDoc = R"(
    Create an XML measurement with a dataset

    :param dataset: dataset to be included in the XML file
)";
constexpr const char* kWithBothDoc = R"(
    Create an XML measurement with a hardware info and a dataset

    :param hardware_info: :class:`varnel_link.HardwareInfo` object to be included in the XML file
    :param dataset: dataset to be included in the XML file
)";

// The constructors share the dataset with the caller; append_dataset stores a copy.
template <class Dataset> std::shared_ptr<Measurement> measurementWith(std::shared_ptr<Dataset> dataset) {
    // The dataset is converted to shared_ptr<DataSet> without copying, so the Measurement and the
    // Python caller hold the same object, and later edits through Python show up in the
    // measurement.
    return std::make_shared<Measurement>(std::vector<std::shared_ptr<DataSet>>{std::move(dataset)});
}
// Shares the dataset in the same way, and passes the hardware info by const reference to
// Measurement's constructor.
template <class Dataset>
std::shared_ptr<Measurement> measurementOf(const HardwareInfo& hardwareInfo,
                                           std::shared_ptr<Dataset> dataset) {
    return std::make_shared<Measurement>(std::vector<std::shared_ptr<DataSet>>{std::move(dataset)},
                                         hardwareInfo);
}
// Copy-constructs a new Dataset, so the stored element is independent of the Python object passed
// in, unlike the datasets given to the constructors.
template <class Dataset> void appendCopy(Measurement& measurement, const Dataset& dataset) {
    measurement.datasets.push_back(std::make_shared<Dataset>(dataset));
}

// pybind11 tries the overloads in order, EIS before DC, for both the one-argument and the
// two-argument forms. none(false) keeps a None dataset from matching these overloads, so no null
// pointer is stored.
void registerMeasurement(py::module_& xml) {
    // Its base must be XmlSerializable and its holder a shared_ptr, so that serializableToPython
    // can cast a shared_ptr<Measurement> obtained from the base holder.
    py::class_<Measurement, VXml::XmlSerializable, std::shared_ptr<Measurement>>(xml, "Measurement")
        .def(py::init<>())
        .def(py::init([](const HardwareInfo& hardwareInfo) {
                 // The hardware-info-only constructor starts with an empty dataset list.
                 return std::make_shared<Measurement>(std::vector<std::shared_ptr<DataSet>>{}, hardwareInfo);
             }),
             py::arg("hardware_info"), kWithHardwareInfoDoc)
        .def(py::init(&measurementWith<EisDataset>), py::arg("dataset").none(false), kWithDatasetDoc)
        .def(py::init(&measurementWith<DcDataset>), py::arg("dataset").none(false), kWithDatasetDoc)
        .def(py::init(&measurementOf<EisDataset>), py::arg("hardware_info"), py::arg("dataset").none(false),
             kWithBothDoc)
        .def(py::init(&measurementOf<DcDataset>), py::arg("hardware_info"), py::arg("dataset").none(false),
             kWithBothDoc)
        .def("append_dataset", &appendCopy<EisDataset>, py::arg("dataset"), R"(
    Append the measurement with an EIS dataset

    :param dataset: the EIS dataset to append
)")
        .def("append_dataset", &appendCopy<DcDataset>, py::arg("dataset"), R"(
    Append the measurement with an DC dataset

    :param dataset: the DC dataset to append
)")
        .def(
            "get_datasets", [](const Measurement& measurement) { return measurement.datasets; }, R"(
    Get the datasets included in the measurement

    :returns: list of datasets
)")
        .def(
            "set_hardware_info",
            [](Measurement& measurement, const HardwareInfo& hardwareInfo) {
                // Replaces the stored info with a copy. get_hardware_info returns by value, so
                // edits to the returned object do not reach the measurement. get_datasets copies
                // the vector but not the datasets, so those stay shared.
                measurement.hardware_info = hardwareInfo;
            },
            py::arg("hardware_info"), R"(
    Set the hardware info to be included in the XML file

    :param hardware_info: :class:`varnel_link.HardwareInfo` object to be included in the XML file
)")
        .def(
            "get_hardware_info", [](const Measurement& measurement) { return measurement.hardware_info; }, R"(
    Get the used hardware info in the XML file

    :returns: :class:`varnel_link.HardwareInfo` object
)");
}

// On a match, result becomes a Python object of class T that shares ownership with the input, and
// returning true ends the caller's chain.
template <class T> bool castAs(const std::shared_ptr<VXml::XmlSerializable>& object, py::object& result) {
    if (auto derived = std::dynamic_pointer_cast<T>(object)) {
        result = py::cast(std::move(derived));
        return true;
    }
    return false;
}

} // namespace

// Tries DcDataset, EisDataset, Measurement and VarnelFileInfo in that order and stops at the first
// match. An object of none of these classes is cast through the base holder, and a null object
// stays None.
py::object varnel_py::serializableToPython(const std::shared_ptr<VXml::XmlSerializable>& object) {
    py::object result = py::none();
    // Each successful castAs yields true, which the negation turns to false, so the && chain stops
    // at the first match; the fallback runs only when all four fail.
    if (object && !castAs<DcDataset>(object, result) && !castAs<EisDataset>(object, result) &&
        !castAs<Measurement>(object, result) && !castAs<VarnelFileInfo>(object, result))
        result = py::cast(object);
    return result;
}

// XmlSerializable is registered before registerFileInfo and registerMeasurement because pybind11
// looks up a base class when a derived class is registered.
void init_xml_wrap(py::module_& xml) {
    registerFormatVersion(xml);
    py::class_<VXml::XmlSerializable, PyXmlSerializable, std::shared_ptr<VXml::XmlSerializable>>(
        xml, "XmlSerializable", R"(
    Abstract base class for XML serializable objects.
)");
    registerImportedFile(xml);
    registerFileInfo(xml);
    registerMeasurement(xml);
}
