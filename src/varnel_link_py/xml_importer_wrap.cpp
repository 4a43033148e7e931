// VXmlImporter of the submodule `xml`. Every import returns the result or an ErrorObject; only wrong
// argument types raise.

#include "pyresults.h"
#include "xml_registrations.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/vxmlimporter.h"

#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

using varnel_py::PyImportedFile;
using VXml::VXmlImporter;
using ImportResult = varnel_py::ValueOrError<PyImportedFile>;

// The bytes are read in place: they cannot change while the import holds the interpreter lock, and a
// private copy would add the whole file once more to what a large import needs (the parser keeps its own).
std::string_view contentOf(const py::bytes& data) {
    // The view covers exactly the object's buffer, with its length taken from PyBytes_GET_SIZE, so
    // embedded zero bytes are kept and no terminator is needed. It is valid only as long as data
    // lives.
    return {PyBytes_AS_STRING(data.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr()))};
}

// Converts the importer's expected into the variant Python sees: index 1 holds the ErrorObject,
// and index 0 holds a PyImportedFile with the object exactly as imported, with no class check.
ImportResult untyped(std::expected<VXml::ImportedFile, ErrorObject>&& imported) {
    if (!imported)
        return ImportResult(std::in_place_index<1>, std::move(imported.error()));
    // The object and the file info are moved out, which consumes the expected passed in by rvalue
    // reference.
    return ImportResult(std::in_place_index<0>,
                        PyImportedFile{std::move(imported->object), std::move(imported->file_info)});
}

// The import's own error, the type-mismatch error, or the file with an object of class T.
template <class T> ImportResult typed(std::expected<VXml::ImportedFile, ErrorObject>&& imported) {
    if (!imported)
        return ImportResult(std::in_place_index<1>, std::move(imported.error()));
    // Shares ownership with the imported holder. The cast is null both when the object is of
    // another class and when the import gave a null object, so both cases return the mismatch
    // error.
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(imported->object);
    if (!object)
        return ImportResult(std::in_place_index<1>, VXmlImporter::makeTypeMismatchError());
    // The file is returned only when its object is a T; for example, a DcDataset file asked for as
    // an EisDataset gives the mismatch error instead of the object.
    return ImportResult(std::in_place_index<0>,
                        PyImportedFile{std::shared_ptr<VXml::XmlSerializable>(std::move(object)),
                                       std::move(imported->file_info)});
}

// The memory and file variants differ only in the importer call, so all six typed methods share
// the class check in typed<T>.
template <class T> ImportResult typedFromMemory(const VXmlImporter& importer, const py::bytes& data) {
    // importFromMemory runs while data is still alive in this frame, so the view never outlives
    // the bytes.
    const std::string_view content = contentOf(data);
    return typed<T>(importer.importFromMemory(content));
}

template <class T>
ImportResult typedFromFile(const VXmlImporter& importer, const std::filesystem::path& filename) {
    return typed<T>(importer.importFromFile(filename));
}

// Parameter descriptions shared by every import docstring; importDoc picks one depending on
// whether the method takes a file.
constexpr const char* kDataDoc = "The complete XML standalone file as bytes";
constexpr const char* kFilenameDoc = "Full path and filename of the file to be imported";

// Builds a reST docstring: an indented first line, a blank line, a :param: line and a :returns:
// line. With fromFile true it writes ":param filename: Full path...", and with false it writes
// ":param data: The complete...".
std::string importDoc(const char* firstLine, bool fromFile, const char* returns) {
    return std::string("\n    ") + firstLine + "\n\n    " +
           (fromFile ? ":param filename: " : ":param data: ") + (fromFile ? kFilenameDoc : kDataDoc) +
           "\n    :returns: " + returns + "\n";
}

} // namespace

void register_xml_importer(py::module_& xml) {
    // Statics give each docstring storage that outlives this call, so the c_str() pointers passed
    // to def below stay valid. Each string is built only once, even if registration runs again.
    static const std::string fromMemoryDoc = importDoc(
        "Create an XmlSerializable from bytes in memory.", false,
        ":class:`varnel_link.xml.ImportedFile` on success, :class:`varnel_link.ErrorObject` on failure");
    static const std::string fromFileDoc = importDoc(
        "Create an XmlSerializable from a file.", true,
        ":class:`varnel_link.xml.ImportedFile` on success, :class:`varnel_link.ErrorObject` on failure");
    static const std::string measurementMemoryDoc =
        importDoc("Create a Measurement from bytes in memory.", false,
                  ":class:`varnel_link.xml.ImportedFile` holding a :class:`varnel_link.xml.Measurement`, or "
                  ":class:`varnel_link.ErrorObject` on failure");
    static const std::string dcMemoryDoc =
        importDoc("Create a DcDataset from bytes in memory.", false,
                  ":class:`varnel_link.xml.ImportedFile` holding a :class:`varnel_link.DcDataset`, or "
                  ":class:`varnel_link.ErrorObject` on failure");
    static const std::string eisMemoryDoc =
        importDoc("Create an EisDataset from bytes in memory.", false,
                  ":class:`varnel_link.xml.ImportedFile` holding a :class:`varnel_link.EisDataset`, or "
                  ":class:`varnel_link.ErrorObject` on failure");
    static const std::string measurementFileDoc =
        importDoc("Create a Measurement from a file.", true,
                  ":class:`varnel_link.xml.ImportedFile` holding a :class:`varnel_link.xml.Measurement`, or "
                  ":class:`varnel_link.ErrorObject` on failure");
    static const std::string dcFileDoc =
        importDoc("Create a DcDataset from a file.", true,
                  ":class:`varnel_link.xml.ImportedFile` holding a :class:`varnel_link.DcDataset`, or "
                  ":class:`varnel_link.ErrorObject` on failure");
    static const std::string eisFileDoc =
        importDoc("Create an EisDataset from a file.", true,
                  ":class:`varnel_link.xml.ImportedFile` holding a :class:`varnel_link.EisDataset`, or "
                  ":class:`varnel_link.ErrorObject` on failure");

    // Held by shared_ptr. Every bound method takes the importer by const reference, so no Python
    // call changes it.
    py::class_<VXmlImporter, std::shared_ptr<VXmlImporter>>(xml, "VXmlImporter")
        .def(py::init<>(), R"(
    Class to import datasets from Varnel XML format.

    Every method returns the imported data on success or a :class:`varnel_link.ErrorObject` on failure.
    A file whose ``file-version`` lies outside the supported range (see
    :class:`varnel_link.xml.XmlFormatVersion`) is rejected with
    :attr:`varnel_link.ErrorCodeEnum.FILE_VERSION_NOT_SUPPORTED` rather than misread.
)")
        .def(
            "import_from_memory",
            [](const VXmlImporter& importer, const py::bytes& data) {
                // The untyped methods keep whatever class the file holds; the Python class is
                // chosen by serializableToPython when ImportedFile.object is read.
                const std::string_view content = contentOf(data);
                return untyped(importer.importFromMemory(content));
            },
            py::arg("data"), fromMemoryDoc.c_str())
        .def(
            "import_from_file",
            [](const VXmlImporter& importer, const std::filesystem::path& filename) {
                // The filename reaches C++ as std::filesystem::path through the pybind11
                // filesystem caster included above, so both str and os.PathLike arguments are
                // accepted.
                return untyped(importer.importFromFile(filename));
            },
            py::arg("filename"), fromFileDoc.c_str())
        .def("import_from_memory_as_measurement", &typedFromMemory<VXml::Measurement>, py::arg("data"),
             measurementMemoryDoc.c_str())
        .def("import_from_memory_as_dc_dataset", &typedFromMemory<DcDataset>, py::arg("data"),
             dcMemoryDoc.c_str())
        .def("import_from_memory_as_eis_dataset", &typedFromMemory<EisDataset>, py::arg("data"),
             eisMemoryDoc.c_str())
        .def("import_from_file_as_measurement", &typedFromFile<VXml::Measurement>, py::arg("filename"),
             measurementFileDoc.c_str())
        .def("import_from_file_as_dc_dataset", &typedFromFile<DcDataset>, py::arg("filename"),
             dcFileDoc.c_str())
        .def("import_from_file_as_eis_dataset", &typedFromFile<EisDataset>, py::arg("filename"),
             eisFileDoc.c_str())
        .def(
            "read_file_info",
            [](const VXmlImporter& importer, const std::filesystem::path& filename) {
                // On success the info is moved into a new shared_ptr, which matches the shared_ptr
                // holder of the VarnelFileInfo registration.
                auto info = importer.readFileInfo(filename);
                if (!info)
                    return varnel_py::ValueOrError<std::shared_ptr<VXml::VarnelFileInfo>>(
                        std::in_place_index<1>, std::move(info.error()));
                // Both returns spell out the same variant type, so the lambda deduces a single
                // return type.
                return varnel_py::ValueOrError<std::shared_ptr<VXml::VarnelFileInfo>>(
                    std::in_place_index<0>, std::make_shared<VXml::VarnelFileInfo>(std::move(*info)));
            },
            py::arg("filename"), R"(
    Read only the ``<varnel-fileinfo>`` block of a file.

    Only the beginning of the file is read, so this stays fast for multi-gigabyte datasets. Unlike the
    import methods it does not reject unsupported format versions: reporting the version of a file this
    library cannot read is its purpose. Check the version with
    :meth:`varnel_link.xml.XmlFormatVersion.is_supported`.

    :param filename: Full path and filename of the file to inspect
    :returns: :class:`varnel_link.xml.VarnelFileInfo` on success, :class:`varnel_link.ErrorObject` on failure
)")
        .def(
            "deserialize",
            [](const VXmlImporter& importer, const py::bytes& data) {
                // Unlike the import methods, this returns the bare object instead of an
                // ImportedFile, and both outcomes are converted to py::object inside the lambda.
                const std::string_view content = contentOf(data);
                auto object = importer.deserialize(content);
                // The error is moved into py::cast, so this branch returns a py::object just like
                // the success branch.
                if (!object)
                    return py::cast(std::move(object.error()));
                // *object is a holder of the XML base; serializableToPython picks the most derived
                // registered class, or falls back to the base class.
                return varnel_py::serializableToPython(*object);
            },
            py::arg("data"), R"(
    Deserialize a plain XmlSerializable XML element from bytes.

    The element carries no ``<varnel-fileinfo>``, so the current format version is assumed, which is what
    :meth:`varnel_link.xml.VXmlExporter.serialize` writes.

    :param data: Bytes containing the XML element
    :returns: The deserialized object on success, :class:`varnel_link.ErrorObject` on failure
)");
}
