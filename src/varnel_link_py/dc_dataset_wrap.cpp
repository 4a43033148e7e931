/*
 * Exposes DcDataset to Python: track access, column index lookups, append, copying and recreating
 * the original job. Track data is handed out as new Python lists of floats built by trackList, so
 * Python code never holds references into the native tracks. DcDataset is a Python subclass of
 * DataSet with the same shared_ptr holder, so it passes wherever a DataSet or AbstractDataset is
 * accepted. Equality and conversion of headers use the LiveDataHeader and ColumnHeader classes
 * registered in dataset_wrap.cpp.
 */
#include "recreate_job.h"
#include "registrations.h"

#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <memory>
#include <string>

namespace {

using TrackList = py::typing::List<float>;

// A new list of floats straight from the track: no native copy of the track first.
TrackList trackList(const DcDataset::Track& track) {
    // The list is created with the track's length, and every slot is filled below. PyList_SET_ITEM
    // does no bounds check and does not release an old item, which fits only a freshly sized list
    // like this one.
    TrackList list(track.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        // Each sample becomes a new Python float through PyFloat_FromDouble. If that fails,
        // error_already_set raises the pending Python error. The partly filled list is then
        // released by its handle, which copes with the still-empty slots.
        PyObject* value = PyFloat_FromDouble(track[i]);
        if (value == nullptr) {
            throw py::error_already_set();
        }
        // PyList_SET_ITEM takes over the reference from PyFloat_FromDouble, so value is not
        // decremented here.
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), value);
    }
    return list;
}

} // namespace

void init_dc_dataset_wrap(py::module_& m) {
    // Every method below is chained onto this one class object. __copy__ and __deepcopy__ both use
    // the DcDataset copy constructor; __deepcopy__ ignores its memo dictionary, so the two produce
    // the same kind of copy.
    py::class_<DcDataset, DataSet, std::shared_ptr<DcDataset>>(m, "DcDataset")
        // A new list on every read: the shared native track must never be changed from Python.
        .def_property_readonly_static("EMPTY_TRACK", [](const py::object&) { return DcDataset::EMPTY_TRACK; })
        .def(py::init<>(), R"(
    Class which contains DC data.
)")
        .def("get_dc_dimensions", &DcDataset::getDcDimensions, R"(
    Get a list of all track dimension names

    :returns: list with the names
)")
        .def(
            "get_dc_tracks",
            [](const DcDataset& dataset) {
                // Keys are the dimension names from getDcTracks. Each value is a new list built
                // from the track that the entry's get() returns.
                py::typing::Dict<py::str, TrackList> tracks;
                for (const auto& [dimension, track] : dataset.getDcTracks())
                    tracks[py::str(dimension)] = trackList(track.get());
                return tracks;
            },
            R"(
    Get a dictionary with all tracks

    Keys are a dimension and values are the data as a list of floats.

    :returns: dictionary with the data
)")
        .def(
            "get_dc_track",
            [](const DcDataset& dataset, const std::string& dimension) {
                // Per the docstring, an unknown dimension yields EMPTY_TRACK, which is converted
                // like any other track.
                return trackList(dataset.getDcTrack(dimension));
            },
            py::arg("dimension"), R"(
    Get the data track by a dimension name

    :param dimension: name of the dimension to search in columns
    :returns: list of data points for the track :attr:`DcDataset.EMPTY_TRACK` if the dimension does not exist
)")
        .def(
            "get_header", [](const DcDataset& dataset) { return dataset.getHeader(); }, R"(
    Get the header object

    :returns: header object
)")
        .def(
            "get_tracks",
            [](const DcDataset& dataset) {
                // The outer list is sized once, to the number of tracks.
                py::typing::List<TrackList> tracks(dataset.getTracks().size());
                for (std::size_t i = 0; i < dataset.getTracks().size(); ++i) {
                    // release() hands the inner list's reference over to the outer list, which
                    // PyList_SET_ITEM then owns. Without release(), the temporary handle would
                    // drop the only reference and leave a freed object in the slot.
                    PyList_SET_ITEM(tracks.ptr(), static_cast<Py_ssize_t>(i),
                                    trackList(dataset.getTracks()[i]).release().ptr());
                }
                return tracks;
            },
            R"(
    Get all data tracks

    :returns: list of lists containing the data points for the tracks
)")
        .def("get_row_count", &DcDataset::getRowCount, R"(
    Get number of measured points

    :returns: number of points
)")
        .def("index_of", &DcDataset::indexOf, py::arg("column_header"), R"(
    Get the index of the column by a header object

    :param column_header: name of the header to search
    :returns: index or -1 if not found
)")
        .def(
            "index_of_dimension",
            [](const DcDataset& dataset, const std::string& name) { return dataset.indexOfDimension(name); },
            py::arg("dimension_name"), R"(
    Get the index of the column by a dimension name

    :param dimension_name: name of the dimension to search in columns
    :returns: index or -1 if not found
)")
        .def(
            "index_of_urn",
            [](const DcDataset& dataset, const std::string& urn) { return dataset.indexOfUrn(urn); },
            py::arg("urn"), R"(
    Get the index of the column by a urn

    :param urn: urn to search in columns
    :returns: index or -1 if not found
)")
        .def("append", &DcDataset::append, py::arg("to_append"), py::arg("time_offset") = 0.0, R"(
    Append a dataset by another.

    :param to_append: dataset to be appended to the data
    :param time_offset: additional offset for the time track
    :returns: true if append was successful
)")
        .def("get_included_datasets", &DcDataset::getIncludedDatasets, R"(
    Get included datasets

    :returns: list of :class:`varnel_link.DatasetInfo`, one per dataset merged into this one
)")
        .def("__copy__", [](const DcDataset& dataset) { return std::make_shared<DcDataset>(dataset); })
        .def("__deepcopy__",
             [](const DcDataset& dataset, const py::dict&) { return std::make_shared<DcDataset>(dataset); })
        .def("recreate_original_job", &recreateDcJobFromDataset, kRecreateDcJobDoc);
}
