// ExportOptions and VXmlExporter of the submodule `xml`. Saving goes through the native save, which writes a
// temporary file and renames it into place, so a failed save never truncates an existing file.

#include "pyresults.h"
#include "xml_registrations.h"

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/xml/vxmlexporter.h"

#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using VXml::ExportOptions;
using VXml::VXmlExporter;

// Each sentence is shared by two docstrings in registerExporter: this one by the generator and
// generator version setters, kCompactSentence by the compact XML getter and setter.
constexpr const char* kCustomerSentence =
    "This is for the customer, who can then enter his application as a generator if necessary.";

constexpr const char* kCompactSentence = "Compact XML means that unnecessary whitespace is removed.";

// For indented("Get the compact XML state.", kCompactSentence) the result is a newline, the
// indented first line and a newline, a blank line, then the indented sentence and a newline; an
// empty rest leaves only the first-line block.
std::string indented(const std::string& firstLine, const std::string& rest = {}) {
    std::string doc = "\n    " + firstLine + "\n";
    if (!rest.empty())
        doc += "\n    " + rest + "\n";
    return doc;
}

// ExportOptions is default-constructible and its three fields are read and written directly from
// Python; VXmlExporter(options) takes it by value, so later changes to the Python object do not
// reach that exporter.
void registerOptions(py::module_& xml) {
    py::class_<ExportOptions>(xml, "ExportOptions", R"(
    What goes into the ``<varnel-fileinfo>`` block, plus the output formatting.
)")
        .def(py::init<>())
        .def_readwrite("generator", &ExportOptions::generator, "\n    Name of the producing application.\n")
        .def_readwrite("generator_version", &ExportOptions::generator_version,
                       "\n    Version of the producing application.\n")
        .def_readwrite("compact_xml", &ExportOptions::compact_xml,
                       "\n    Omit indentation and line breaks.\n");
}

// Unlike the other serialize methods, a serialization failure here raises ValueError with the text
// from DefaultErrorFormatter instead of returning an ErrorObject, since the caller expects an
// element tree.
py::object elementTree(const VXmlExporter& exporter, const VXml::XmlSerializable& serializable,
                       const std::string& comment) {
    auto text = exporter.serializeAsFileStandalone(serializable, comment);
    if (!text)
        throw py::value_error(ErrorFormatters::DefaultErrorFormatter().getFormatted(text.error()));
    // The module is looked up on every call; Python's module cache keeps repeat imports from
    // reloading it.
    auto fromString = py::module_::import("xml.etree.ElementTree").attr("fromstring");
    // py::str decodes the serialized std::string as UTF-8 before fromstring parses it, and the
    // parsed root element is returned.
    return fromString(py::str(*text));
}

// The docstrings are function-local statics, so the c_str() pointers handed to def stay valid
// after registerExporter returns.
void registerExporter(py::module_& xml) {
    static const std::string setGeneratorDoc = indented("Set the used XML generator", kCustomerSentence) +
                                               "\n    :param generator: generator name\n";
    static const std::string setGeneratorVersionDoc =
        indented("Set the used XML generator version", kCustomerSentence) +
        "\n    :param generator_version: generator version\n";
    static const std::string producesCompactDoc = indented("Get the compact XML state.", kCompactSentence) +
                                                  "\n    :returns: True if compact XML is produced\n";
    static const std::string setCompactDoc = indented("Set compact XML format.", kCompactSentence) +
                                             "\n    :param compact_xml: True for compact XML\n";

    // The shared_ptr holder makes Python objects hold the exporter through a shared_ptr. pybind11
    // tries the three constructors in order, so a lone ExportOptions argument picks the second and
    // two strings the third. get_options returns a copy, so changing its fields has no effect
    // until it is passed to set_options. set_compact_xml defaults to True when called without an
    // argument. The .none(false) arguments make pybind11 reject None with TypeError before any
    // lambda runs. save_as_file_standalone returns the ErrorObject directly rather than through
    // toUnion.
    py::class_<VXmlExporter, std::shared_ptr<VXmlExporter>>(xml, "VXmlExporter")
        .def(py::init<>(), R"(
    Class to export datasets to Varnel XML format.

    The exporter always writes :attr:`varnel_link.xml.XmlFormatVersion.CURRENT`; there is no way to write
    an older version, because the serializers have no version branches and an older version in the header
    would contradict the payload.

    Options are per instance; there is no process-wide state to configure.
)")
        .def(py::init<ExportOptions>(), py::arg("options"), R"(
    Create an exporter with explicit options.

    :param options: the :class:`varnel_link.xml.ExportOptions` to write with (copied)
)")
        .def(py::init<std::string, std::string, bool>(), py::arg("generator"), py::arg("generator_version"),
             py::arg("compact_xml") = false, R"(
    Create an exporter that identifies your application in the written files.

    :param generator: name of your application
    :param generator_version: version of your application
    :param compact_xml: True to omit indentation and line breaks
)")
        .def(
            "get_options", [](const VXmlExporter& e) { return e.getExportOptions(); },
            "\n    Get the options this exporter writes with.\n")
        .def(
            "set_options", [](VXmlExporter& e, const ExportOptions& o) { e.setExportOptions(o); },
            py::arg("options"), "\n    Set the options this exporter writes with.\n")
        .def(
            "get_generator", [](const VXmlExporter& e) { return e.getGenerator(); },
            "\n    Get the used XML generator\n")
        .def(
            "set_generator", [](VXmlExporter& e, std::string g) { e.setGenerator(std::move(g)); },
            py::arg("generator"), setGeneratorDoc.c_str())
        .def(
            "get_generator_version", [](const VXmlExporter& e) { return e.getGeneratorVersion(); },
            "\n    Get the used XML generator version\n")
        .def(
            "set_generator_version",
            [](VXmlExporter& e, std::string v) { e.setGeneratorVersion(std::move(v)); },
            py::arg("generator_version"), setGeneratorVersionDoc.c_str())
        .def_static("get_file_version", &VXmlExporter::getFileVersion, R"(
    Get the file format version written into every standalone file.

    Always :attr:`varnel_link.xml.XmlFormatVersion.CURRENT`.
)")
        .def("produces_compact_xml", &VXmlExporter::getCompactXml, producesCompactDoc.c_str())
        .def("set_compact_xml", &VXmlExporter::setCompactXml, py::arg("compact_xml") = true,
             setCompactDoc.c_str())
        .def(
            "serialize",
            [](const VXmlExporter& e, const VXml::XmlSerializable& s) {
                // toUnion hands Python either the XML text or the ErrorObject, so callers test the
                // result type instead of catching exceptions.
                return varnel_py::toUnion(e.serialize(s));
            },
            py::arg("serializable").none(false), R"(
    Serialize a plain XmlSerializable XML element to a string.

    :param serializable: serializable job
    :returns: the XML text, or :class:`varnel_link.ErrorObject` on failure
)")
        .def(
            "serialize_as_file_standalone",
            [](const VXmlExporter& e, const VXml::XmlSerializable& s, const std::string& comment) {
                // Same as serialize, but with the file header and the user comment, which defaults
                // to an empty string.
                return varnel_py::toUnion(e.serializeAsFileStandalone(s, comment));
            },
            py::arg("serializable").none(false), py::arg("user_comment") = std::string(), R"(
    Create the complete XML file content as a string.

    :param serializable: serializable job
    :param user_comment: optional user comment
    :returns: the file content, or :class:`varnel_link.ErrorObject` on failure
)")
        .def(
            "save_as_file_standalone",
            [](const VXmlExporter& e, const VXml::XmlSerializable& s, const std::filesystem::path& filename,
               const std::string& comment) { return e.saveAsFileStandalone(s, filename, comment); },
            py::arg("serializable").none(false), py::arg("filename").none(false),
            py::arg("user_comment") = std::string(), R"(
    Save the XML file standalone, creating missing parent directories.

    The file is written under a temporary name next to the target and renamed into place, so a failed
    save leaves an existing file as it was. An existing file that the caller could not open for writing
    is refused with ``FILE_COULD_NOT_BE_OPENED`` and left as it was.

    :param serializable: serializable job
    :param filename: filename with path to save
    :param user_comment: optional user comment
    :returns: an :class:`varnel_link.ErrorObject` which is falsy on success
)")
        .def("get_xml_element_tree", &elementTree, py::arg("serializable").none(false),
             py::arg("user_comment") = std::string(), R"(
    Get the standalone file as a Python `xml.etree.ElementTree <https://docs.python.org/3/library/xml.etree.elementtree.html>`_ element.

    :param serializable: serializable job
    :param user_comment: optional user comment
    :returns: the root element of the document, as parsed by ``xml.etree.ElementTree.fromstring``
    :raises ValueError: if the object could not be serialized
)");
}

} // namespace

// ExportOptions is registered first because the VXmlExporter constructor and get_options refer to
// it, and pybind11 resolves their type names from the classes registered so far.
void init_xml_exporter_wrap(py::module_& xml) {
    registerOptions(xml);
    registerExporter(xml);
}
