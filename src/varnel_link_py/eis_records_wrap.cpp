// Impedance header records (PathDataHeader, ImpedanceDataHeader, PotentiostatDataHeader,
// LiveDataHeaderEis) and live-data records (LiveDataRowEis, LiveDataWavesEis). Python never changes
// these records, so the header objects read from one may safely be views that keep it alive.

#include "eis_registrations.h"

#include "json_common/protocol/livedataheadereis.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis.h"

#include <pybind11/stl.h>

#include <vector>

namespace {

// Shared middle paragraph of the docstrings built by extractedDoc, placed after each method's own
// first line.
constexpr const char* kExtracted =
    "\n\n    These are the extracted headers from the live data header object.";

// A new list whose elements are views of the records in `records`, each keeping `owner` alive.
template <typename Record> py::list viewList(const std::vector<Record>& records, py::handle owner) {
    // Each call builds a fresh Python list, so adding to or removing from it in Python does not
    // touch the header's vector; an empty vector gives an empty list.
    py::list list;
    for (const Record& record : records) {
        // Casting a pointer with reference_internal wraps the record in place instead of copying
        // it and ties its lifetime to owner, so the header stays alive while any element does; the
        // vector must therefore keep its records where they are while views exist.
        list.append(py::cast(&record, py::return_value_policy::reference_internal, owner));
    }
    return list;
}

std::string extractedDoc(const char* firstLine, const char* returns) {
    return std::string("\n    ") + firstLine + kExtracted + "\n\n    :returns: " + returns + "\n";
}

} // namespace

// Registers the four header classes without constructors, so Python only receives instances built
// in C++, such as the LiveDataHeaderEis passed to an event callback.
void register_eis_headers(py::module_& m) {
    // get_uri, get_name and get_columns return the fields by value, so Python gets converted
    // copies. get_polynomial returns a reference with reference_internal, so the UserPolynomial
    // object is a view into this header and keeps it alive.
    py::class_<PathDataHeader>(m, "PathDataHeader")
        .def("get_uri", [](const PathDataHeader& header) { return header.uri; })
        .def(
            "get_name", [](const PathDataHeader& header) { return header.name; }, R"(
    Get the dimension name of the path, for example ``voltage``

    This is the key of :meth:`varnel_link.EisDataset.get_paths_data`. The order of
    :meth:`varnel_link.LiveDataHeaderEis.get_paths_data_headers` is the order of
    :meth:`varnel_link.LiveDataRowEis.get_paths_waves`, of :meth:`varnel_link.LiveDataWavesEis.get_waves`
    and of the ``path_index`` of :meth:`varnel_link.EisDataset.get_wave_for_row`, so this name tells
    which of those entries belongs to which path.

    :returns: dimension name
)")
        .def(
            "get_columns", [](const PathDataHeader& header) { return header.columns; },
            extractedDoc("Get the paths headers", "list of :class:`varnel_link.ColumnHeader`").c_str())
        .def(
            "get_polynomial",
            [](const PathDataHeader& header) -> const UserPolynomial& { return header.polynomial; },
            py::return_value_policy::reference_internal)
        // Same path when uri and columns agree; name and polynomial take no part.
        .def(
            "__eq__", [](const PathDataHeader& a, const PathDataHeader& b) { return a == b; },
            py::arg("other"));

    // The numerator and denominator paths are returned by value, so each call yields a separate
    // PathDataHeader copy that does not keep this header alive, unlike the views from
    // LiveDataHeaderEis.
    py::class_<ImpedanceDataHeader>(m, "ImpedanceDataHeader")
        .def("get_numerator_path", [](const ImpedanceDataHeader& header) { return header.numerator; })
        .def("get_denominator_path", [](const ImpedanceDataHeader& header) { return header.denominator; })
        .def(
            "get_impedance_name", [](const ImpedanceDataHeader& header) { return header.impedance_name; },
            R"(
    Get the human readable name of this impedance

    This is the name the impedance was configured with. Impedances configured without one are named
    after their two signal paths, "numerator/denominator", so the name is never empty for a header that
    knows its paths, also for headers read from files recorded before impedances had names.

    :returns: impedance name
)")
        .def("get_columns", [](const ImpedanceDataHeader& header) { return header.columns; })
        .def(
            "__eq__", [](const ImpedanceDataHeader& a, const ImpedanceDataHeader& b) { return a == b; },
            py::arg("other"));

    // Same pattern as PathDataHeader without a name: the uri and columns are copied, and the
    // polynomial is a reference_internal view.
    py::class_<PotentiostatDataHeader>(m, "PotentiostatDataHeader")
        .def("get_uri", [](const PotentiostatDataHeader& header) { return header.uri; })
        .def("get_columns", [](const PotentiostatDataHeader& header) { return header.columns; })
        .def(
            "get_polynomial",
            [](const PotentiostatDataHeader& header) -> const UserPolynomial& { return header.polynomial; },
            py::return_value_policy::reference_internal)
        .def(
            "__eq__", [](const PotentiostatDataHeader& a, const PotentiostatDataHeader& b) { return a == b; },
            py::arg("other"));

    // Naming LiveDataHeader as base lets Python use the base class methods on this type and pass
    // it where a LiveDataHeader is expected; pybind11 requires LiveDataHeader to be registered
    // before this line runs.
    py::class_<LiveDataHeaderEis, LiveDataHeader>(m, "LiveDataHeaderEis")
        .def(
            "get_impedances_headers",
            [](const py::object& self) {
                // The lambdas take self as py::object rather than a C++ reference so the same
                // Python object can be handed to viewList as the owner every element keeps alive.
                return viewList(self.cast<const LiveDataHeaderEis&>().impedances, self);
            },
            extractedDoc("Get the impedance headers", "list of :class:`varnel_link.ImpedanceDataHeader`")
                .c_str())
        .def(
            "get_paths_data_headers",
            [](const py::object& self) {
                // Views come in vector order; the get_name docstring relies on this order matching
                // the per-path entries of rows and waves.
                return viewList(self.cast<const LiveDataHeaderEis&>().paths, self);
            },
            extractedDoc("Get the paths data headers", "list of :class:`varnel_link.PathDataHeader`").c_str())
        .def(
            "get_async_paths_data_headers",
            [](const py::object& self) {
                // The async paths are PathDataHeader records too, so their views offer the same
                // getters as the sync paths.
                return viewList(self.cast<const LiveDataHeaderEis&>().async_paths, self);
            },
            R"(
    Get the async headers

    :returns: list of :class:`varnel_link.PathDataHeader`
)")
        .def(
            "get_potentiostats_data_headers",
            [](const py::object& self) {
                // Potentiostat headers follow the same view pattern, each element keeping this
                // header alive.
                return viewList(self.cast<const LiveDataHeaderEis&>().potentiostats, self);
            },
            extractedDoc("Get the potentiostats data headers",
                         "list of :class:`varnel_link.PotentiostatDataHeader`")
                .c_str())
        .def(
            "get_meta_data_header", [](const LiveDataHeaderEis& header) { return header.columns; },
            extractedDoc("Get the meta data headers", "list of :class:`varnel_link.ColumnHeader`").c_str())
        // Compares the four header lists; measurement types and meta columns take no part.
        .def(
            "__eq__", [](const LiveDataHeaderEis& a, const LiveDataHeaderEis& b) { return a == b; },
            py::arg("other"), py::is_operator());
}

// Registers the live-data record classes without constructors, so Python receives them only from
// C++, for example through the event handler callbacks.
void register_eis_live_data(py::module_& m) {
    // The getters are bound straight to member function pointers, so each Python call runs the C++
    // getter on the wrapped row and converts its result.
    py::class_<LiveDataRowEis>(m, "LiveDataRowEis")
        .def("get_impedances", &LiveDataRowEis::getImpedances)
        .def("get_paths", &LiveDataRowEis::getPaths)
        .def("get_paths_waves", &LiveDataRowEis::getPathsWaves, R"(
    Get the waves of this row, one entry per sync path

    Waves are transmitted deduplicated: a row carries the wave data only if it is the first row that
    uses its wave id, every later row that refers to the same wave id gets an empty list for each path.
    A consumer that needs the waves of all rows keeps the last non-empty wave per wave id.

    :returns: list with one wave (list of float) per sync path
)")
        .def("get_async_paths", &LiveDataRowEis::getAsyncPaths)
        .def("get_potentiostats", &LiveDataRowEis::getPotentiostats)
        .def("get_meta", &LiveDataRowEis::getMeta, R"(
    Get the meta values of this row

    The values are ordered like the columns of :meth:`varnel_link.LiveDataHeaderEis.get_meta_data_header`;
    look an index up there by dimension name rather than hard-code it. Devices that support multisine add the columns "wave_id" and "wave_size", older ones send only
    frequency, periods and time.

    :returns: list of float
)");

    // Worked example of the range in the class docstring: with get_offset() 1000, fragments of 250
    // samples per path and get_full_wave_size() 4000, this event covers samples 1000 to 1249 of
    // the wave.
    py::class_<LiveDataWavesEis>(m, "LiveDataWavesEis", R"(
    A fragment of the waves currently being recorded.

    This is a preview event for displaying the running measurement. It is sent independently of the data
    rows and is not needed to build the result dataset. The fragment covers the samples ``get_offset()``
    up to ``get_offset() + len(get_waves()[i])`` of a wave that is ``get_full_wave_size()`` samples long
    in total.
)")
        .def("get_waves", &LiveDataWavesEis::getWaves, R"(
    Get the wave fragment, one entry per sync path

    The paths are ordered like :meth:`LiveDataHeaderEis.get_paths_data_headers`.

    :returns: list with one list of float per sync path
)")
        .def("get_offset", &LiveDataWavesEis::getOffset, R"(
    Get the position of this fragment inside the complete wave

    :returns: index of the first sample of the fragment, 0 if the device does not send it
)")
        .def("get_full_wave_size", &LiveDataWavesEis::getFullWaveSize, R"(
    Get the number of samples of the complete wave this fragment belongs to

    The value is not fixed: it changes with the measured frequency and differs between the waves of one
    measurement.

    :returns: number of samples, 0 if the device does not send it
)");
}
