// VrbImporter: `.vrb` snapshots from a file or from bytes into a DcDataset or an EisDataset. Failures come
// back as ErrorObject values; only wrong argument types raise. The import runs with the interpreter lock
// held: it touches no network and the datasets it builds go straight to Python.

#include "pyresults.h"
#include "registrations.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/vrb/vrbimporter.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using varnel_py::toUnion;

// Passed as the third argument of py::class_, so it becomes the Python class docstring; the
// leading newline and four-space indent match the other docstrings registered in this module.
constexpr const char* kClassDoc = R"(
    Class to import "With Header" binary dataset snapshot files (``.vrb``).

    Such a file is produced by the resource browser of the data acquisition system (the page index.html,
    its resource list, the "With Header" download) and is a self-contained snapshot of a job result. A
    DATASET_DC file yields a :class:`varnel_link.DcDataset`, a DATASET_AC file an
    :class:`varnel_link.EisDataset`.

    A file written by an older protocol version than the library is read with the layout of its version;
    one written by a newer version is rejected with the error code
    :attr:`varnel_link.ErrorCodeEnum.PROTOCOL_VERSION_MISMATCH`.

    All failures are reported as :class:`varnel_link.ErrorObject`, no exceptions are raised.
)";

// Each fragment starts with four spaces and ends with a newline, so doc() can append a parameter
// line and a returns line straight after the summary block and get one field list.
constexpr const char* kDataParam = "    :param data: The complete ``.vrb`` container as bytes\n";
constexpr const char* kFileParam = "    :param filename: Full path and filename of the file to be imported\n";
// Used by import_from_memory and import_from_file, where the content decides the dataset type; the
// DC and EIS variants use kDcReturns or kEisReturns instead.
constexpr const char* kAnyReturns = "    :returns: :class:`varnel_link.DataSet` "
                                    "(:class:`varnel_link.DcDataset`/:class:`varnel_link.EisDataset`) on "
                                    "success, :class:`varnel_link.ErrorObject` on failure\n";
constexpr const char* kDcReturns = "    :returns: :class:`varnel_link.DcDataset` on success, "
                                   ":class:`varnel_link.ErrorObject` on failure (also when the file does not "
                                   "contain a DC dataset)\n";
constexpr const char* kEisReturns =
    "    :returns: :class:`varnel_link.EisDataset` on success, "
    ":class:`varnel_link.ErrorObject` on failure (also when the file does not "
    "contain an AC dataset)\n";

// The docstrings are made once at registration and live as long as the module.
const char* doc(const std::string& firstLine, const char* param, const char* returns) {
    // Holding unique_ptrs means a vector reallocation moves only the pointers, never the strings,
    // so every c_str() already returned keeps pointing at the same characters; a plain
    // vector<string> could relocate short strings stored inline and leave earlier pointers
    // dangling.
    static std::vector<std::unique_ptr<std::string>> texts;
    // For doc("Import a ``.vrb`` snapshot held in memory.", kDataParam, kAnyReturns) the text is a
    // newline, the indented summary, a blank line, then the :param and :returns lines; the blank
    // line separates the summary from the field list.
    texts.push_back(std::make_unique<std::string>("\n    " + firstLine + "\n\n" + param + returns));
    return texts.back()->c_str();
}

// bytes only: the whole content is copied before the import.
std::string contentOf(const py::bytes& data) {
    // The length comes from the bytes object, so zero bytes inside the binary container are kept;
    // because the parameter is py::bytes, pybind11 rejects bytearray or str with a TypeError
    // before this runs.
    return std::string(data);
}

} // namespace

// Every import lambda takes the importer as const, so an import never changes it; among these
// bindings only the constructor argument and set_ignore_protocol_version_mismatch set the protocol
// version flag.
void init_vrb_importer_wrap(py::module_& m) {
    py::class_<VrbImporter>(m, "VrbImporter", kClassDoc)
        .def(py::init<bool>(), py::arg("ignore_protocol_version_mismatch") = false, R"(
    Create an importer for ``.vrb`` files.

    :param ignore_protocol_version_mismatch: If True, files written by a newer protocol version than the library are imported anyway instead of being rejected with :attr:`varnel_link.ErrorCodeEnum.PROTOCOL_VERSION_MISMATCH`. Files written by an older protocol version are imported either way.
)")
        .def(
            "import_from_memory",
            [](const VrbImporter& self, const py::bytes& data) {
                // The untyped imports let the content choose the dataset type; toUnion hands
                // Python either that dataset or the ErrorObject, as the docstring lists.
                return toUnion(self.importFromMemory(contentOf(data)));
            },
            py::arg("data"), doc("Import a ``.vrb`` snapshot held in memory.", kDataParam, kAnyReturns))
        .def(
            "import_from_file",
            [](const VrbImporter& self, const std::filesystem::path& filename) {
                // pybind11/stl/filesystem.h converts str or os.PathLike arguments to the path; any
                // other type raises TypeError, one of the argument type errors the header comment
                // allows.
                return toUnion(self.importFromFile(filename));
            },
            py::arg("filename"), doc("Import a ``.vrb`` snapshot from a file.", kFileParam, kAnyReturns))
        .def(
            "import_from_memory_as_dc_dataset",
            [](const VrbImporter& self, const py::bytes& data) {
                // The template argument fixes the expected type; per kDcReturns, content holding
                // an AC dataset comes back as an ErrorObject rather than a DcDataset.
                return toUnion(self.importDatasetFromMemory<DcDataset>(contentOf(data)));
            },
            py::arg("data"),
            doc("Import a ``.vrb`` snapshot held in memory as a :class:`varnel_link.DcDataset`.", kDataParam,
                kDcReturns))
        .def(
            "import_from_file_as_dc_dataset",
            [](const VrbImporter& self, const std::filesystem::path& filename) {
                return toUnion(self.importDatasetFromFile<DcDataset>(filename));
            },
            py::arg("filename"),
            doc("Import a ``.vrb`` snapshot from a file as a :class:`varnel_link.DcDataset`.", kFileParam,
                kDcReturns))
        .def(
            "import_from_memory_as_eis_dataset",
            [](const VrbImporter& self, const py::bytes& data) {
                return toUnion(self.importDatasetFromMemory<EisDataset>(contentOf(data)));
            },
            py::arg("data"),
            doc("Import a ``.vrb`` snapshot held in memory as an :class:`varnel_link.EisDataset`.",
                kDataParam, kEisReturns))
        .def(
            "import_from_file_as_eis_dataset",
            [](const VrbImporter& self, const std::filesystem::path& filename) {
                // Same as the EIS memory variant, but the importer reads the content from the
                // path.
                return toUnion(self.importDatasetFromFile<EisDataset>(filename));
            },
            py::arg("filename"),
            doc("Import a ``.vrb`` snapshot from a file as an :class:`varnel_link.EisDataset`.", kFileParam,
                kEisReturns))
        .def("set_ignore_protocol_version_mismatch", &VrbImporter::setIgnoreProtocolVersionMismatch,
             py::arg("ignore"), R"(
    Enable or disable rejecting files written by a newer protocol version than the library.

    Files written by an older protocol version are imported either way, they are read with
    the layout of their version.

    :param ignore: True to import files of a newer protocol version anyway
)")
        .def("get_ignore_protocol_version_mismatch", &VrbImporter::getIgnoreProtocolVersionMismatch, R"(
    Check whether files written by a newer protocol version are imported anyway.

    :returns: True if the protocol version check is disabled
)");
}
