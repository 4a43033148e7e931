// EisDataset and its views ImpedanceData, PathData and PotentiostatData.
//
// A native view refers into its dataset's columns, which an append frees. A Python view therefore holds
// the dataset (shared) and the dataset's view generation at the time it was taken, and checks it before
// every use: a view of a changed dataset raises instead of reading freed memory. Lists and dictionaries
// handed out are copies.

#include "eis_registrations.h"
#include "recreate_job.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"

#include <pybind11/complex.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// An identity test, not an equality test: a view counts as a constant only if it is that very
// static object. An empty view that merely compares equal to it is still treated as owned by a
// dataset.
bool isConstant(const EisDataset::ImpedanceData& view) {
    return &view == &EisDataset::INVALID_IMPEDANCE_DATA;
}
bool isConstant(const EisDataset::PathData& view) {
    return &view == &EisDataset::INVALID_PATH;
}
bool isConstant(const EisDataset::PotentiostatData& view) {
    return &view == &EisDataset::INVALID_POTENTIOSTAT;
}

// Every bound method of ImpedanceData, PathData and PotentiostatData goes through get(). Python
// therefore never touches a native view without first checking it against the dataset's current
// view generation.
template <typename View> class EisView {
public:
    // A view of one of the dataset class's constants: nothing to keep, always valid.
    explicit EisView(const View& constant) : view(&constant) {}
    // For a constant, owner is dropped and generation stays 0, so get() never checks it. Otherwise
    // the dataset's current generation is recorded. For example, a view taken at generation 3
    // keeps 3; once an append moves the dataset past 3, get() throws. The initializer reads
    // this->owner, which relies on owner being declared before generation.
    EisView(std::shared_ptr<const EisDataset> owner, const View& view)
        : owner(isConstant(view) ? nullptr : std::move(owner)),
          generation(this->owner ? this->owner->getViewGeneration() : 0), view(&view) {}

    // Views hold a pointer, not a copy. The check below is all that stands between a Python call
    // and memory that an append has freed.
    const View& get() const {
        // A null owner means the view is a constant, or was derived from one, and is always valid.
        if (owner && owner->getViewGeneration() != generation) {
            throw std::runtime_error(
                "this view is invalid: its dataset was changed after the view was taken");
        }
        return *view;
    }

    // A view of a view inside this one (the impedances of a path) shares its validity; a constant found
    // by the lookup stays valid whatever happens to the dataset.
    template <typename Inner> EisView<Inner> inner(const Inner& innerView) const {
        // The result starts as an ownerless view. It stays that way only when the lookup returned
        // one of the constants.
        EisView<Inner> result(innerView);
        if (isConstant(innerView)) {
            return result;
        }
        // The inner view copies the outer owner and recorded generation, not a fresh reading.
        // Callers run get() on the outer view first, so the two are equal, and both views then
        // become invalid by the same append.
        result.owner = owner;
        result.generation = generation;
        return result;
    }

private:
    // Needed because inner() sets the private owner and generation of a different EisView
    // instantiation.
    template <typename> friend class EisView;

    // Keeps the dataset alive for as long as any view of it exists, even after Python drops the
    // dataset itself. It is null for constants.
    std::shared_ptr<const EisDataset> owner;
    // The view generation of the dataset when this view was taken. It is 0 and unused while owner
    // is null.
    std::uint64_t generation = 0;
    // Points either into the owning dataset or to a static constant. It is never null after
    // construction.
    const View* view;
};

using ImpedanceView = EisView<EisDataset::ImpedanceData>;
using PathView = EisView<EisDataset::PathData>;
using PotentiostatView = EisView<EisDataset::PotentiostatData>;
using DatasetPtr = std::shared_ptr<EisDataset>;

// Builds a new dict on each call. py::cast converts each track into a new list, so nothing in the
// result refers back to the dataset.
py::typing::Dict<py::str, py::typing::List<float>> tracksDict(const EisDataset::Tracks& tracks) {
    py::typing::Dict<py::str, py::typing::List<float>> result;
    for (const auto& [name, track] : tracks) {
        result[py::str(name)] = py::cast(track.get());
    }
    return result;
}

// Names come out in the iteration order of the tracks container. reserve avoids regrowth, since
// the count is known up front.
std::vector<std::string> trackNames(const EisDataset::Tracks& tracks) {
    std::vector<std::string> names;
    names.reserve(tracks.size());
    for (const auto& [name, track] : tracks) {
        names.push_back(name);
    }
    return names;
}

// Turns a dimension pair into a (numerator, denominator) tuple of str. Being hashable, the tuple
// can serve as a dict key.
py::tuple keyTuple(const EisDataset::DimensionPair& key) {
    return py::make_tuple(py::str(key.first), py::str(key.second));
}

// owner is a callable that turns each native ImpedanceData into a view. The dataset passes one
// that ties views to itself, and a path passes one that ties them to the path view's validity. The
// helper itself knows neither.
template <typename Owner>
py::dict impedancesDict(const Owner& owner, const EisDataset::ImpedancesData& impedances) {
    py::dict result;
    for (const auto& [key, data] : impedances) {
        result[keyTuple(key)] = py::cast(owner(data));
    }
    return result;
}

constexpr const char* kTrackNamesDoc = R"(
    Get a list with all available track names

    :returns: list with the names
)";
constexpr const char* kTracksDoc = R"(
    Get a dictionary with all tracks

    Keys are a dimension and values are the data as a list of floats.

    :returns: dictionary with the data
)";
constexpr const char* kTrackDoc = R"(
    Get a track by a track name

    :param track_name: name of the track
    :returns: list with the data, :attr:`varnel_link.EisDataset.EMPTY_TRACK` if the track name does not exist
)";

// get_track_names, get_tracks, and (unless split by the caller) get_track and __getitem__.
template <typename Class> void defineTrackNames(Class& cls) {
    using View = typename Class::type;
    // Class::type is the bound C++ type, that is, the EisView instantiation. Each lambda therefore
    // calls get(), with its staleness check, before reading tracks.
    cls.def(
           "get_track_names", [](const View& v) { return trackNames(v.get().getTracks()); }, kTrackNamesDoc)
        .def(
            "get_tracks", [](const View& v) { return tracksDict(v.get().getTracks()); }, kTracksDoc);
}

// Kept apart from defineTrackNames so that PathData can register get_dc_track between the two
// helpers.
template <typename Class> void defineTrackLookup(Class& cls) {
    using View = typename Class::type;
    // One lambda bound twice, so view.get_track(name) and view[name] behave alike. Per kTrackDoc,
    // an unknown name gives EMPTY_TRACK.
    const auto track = [](const View& v, const std::string& name) {
        return v.get().getTrack(name);
    };
    // Only get_track names its argument track_name; __getitem__ takes it positionally, as indexing
    // does.
    cls.def("get_track", track, py::arg("track_name"), kTrackDoc).def("__getitem__", track, kTrackDoc);
}

template <typename Class> void defineEquality(Class& cls) {
    using View = typename Class::type;
    // Compares the native views through their operator==. Both sides go through get(), so
    // comparing with a view made stale by an append raises instead of comparing.
    cls.def(
        "__eq__", [](const View& a, const View& b) { return a.get() == b.get(); }, py::arg("other"));
}

// Appended to both calculated-impedance docstrings below. It begins with blank lines so that it
// starts a new paragraph.
constexpr const char* kCalculationNote =
    "\n\n    Calculates the impedance as complex number from the phase and absolute value.";

// Registers the three view classes. None of them has a bound constructor, so Python obtains them
// only from EisDataset methods or its INVALID_* attributes.
void registerViews(py::module_& m) {
    py::class_<ImpedanceView> impedance(m, "ImpedanceData");
    defineTrackNames(impedance);
    defineTrackLookup(impedance);
    impedance
        .def(
            "get_calculated_complex_impedance_track",
            [](const ImpedanceView& v) { return v.get().getCalculatedComplexImpedanceTrack(); },
            (std::string("\n    Get the impedance as a list of complex numbers") + kCalculationNote +
             "\n\n    :returns: list of complex numbers, one per row\n")
                .c_str())
        .def(
            "get_calculated_spectra", [](const ImpedanceView& v) { return v.get().getCalculatedSpectra(); },
            (std::string(
                 "\n    Get the spectra as a dictionary with the frequency as key and the complex number as "
                 "value") +
             kCalculationNote + "\n\n    :returns: dictionary of frequency to complex impedance\n")
                .c_str())
        .def(
            "get_numerator_dimension", [](const ImpedanceView& v) { return v.get().getNumerator(); }, R"(
    Get the name of the numerator dimension of the path

    :returns: dimension name
)")
        .def(
            "get_denominator_dimension", [](const ImpedanceView& v) { return v.get().getDenominator(); }, R"(
    Get the name of the denominator dimension of the path

    :returns: dimension name
)")
        .def(
            "get_impedance_name", [](const ImpedanceView& v) { return v.get().getImpedanceName(); }, R"(
    Get the human readable name of this impedance

    This is the name the impedance was configured with, or its "numerator/denominator" signal path quotient
    when it was configured without one; this is the path quotient, not the dimension names by which the
    object is keyed.

    :returns: impedance name
)");
    defineEquality(impedance);

    py::class_<PathView> path(m, "PathData");
    defineTrackNames(path);
    path.def(
        "get_dc_track", [](const PathView& v) { return v.get().getDcTrack(); }, R"(
    Get a track with the dc data

    :returns: list with the data, empty if the path has no dc track
)");
    defineTrackLookup(path);
    // get_impedance_data is defined twice below, once with a dimension and once without. pybind11
    // chooses between them by the arguments given.
    path.def(
            "get_waves", [](const PathView& v) { return v.get().getWaves(); }, R"(
    Get the waves of the path

    The table is deduplicated: its index is the wave id, not the row. Several rows can share one wave, so
    the table is usually shorter than the row count; :meth:`varnel_link.EisDataset.get_wave_for_row` gives
    the wave of a row and :meth:`varnel_link.EisDataset.get_wave_id_for_row` the index into this table.
    The number of samples changes with the measured frequency. An async path has an empty table.

    :returns: list of waves, each a list of floats
)")
        .def(
            "get_impedances_data",
            [](const PathView& v) {
                // Each impedance view is derived through inner, so it shares this path view's
                // dataset and generation. One append invalidates the path and all impedances taken
                // from it.
                return impedancesDict([&](const EisDataset::ImpedanceData& d) { return v.inner(d); },
                                      v.get().getImpedancesData());
            },
            R"(
    Get a dictionary with all :class:`varnel_link.ImpedanceData` objects which use this path

    Keys are a pair of numerator and denominator dimension and values ar the :class:`varnel_link.ImpedanceData` objects.

    :returns: dictionary with the impedances
)")
        .def(
            "get_impedance_data",
            [](const PathView& v, const std::string& dimension) {
                // A lookup miss returns INVALID_IMPEDANCE_DATA, which inner keeps as an ownerless
                // constant view that never goes stale.
                return v.inner(v.get().getImpedanceData(dimension));
            },
            py::arg("dimension"), R"(
    Get a :class:`varnel_link.ImpedanceData` object which uses this PathInfo and the passed dimension

    :param dimension: name of the other dimension
    :returns: the impedance, :attr:`varnel_link.EisDataset.INVALID_IMPEDANCE_DATA` if none matches
)")
        .def(
            "get_impedance_data", [](const PathView& v) { return v.inner(v.get().getImpedanceData()); }, R"(
    Get the first :class:`varnel_link.ImpedanceData` object

    :returns: the impedance, :attr:`varnel_link.EisDataset.INVALID_IMPEDANCE_DATA` if the path has none
)")
        .def(
            "get_dimension", [](const PathView& v) { return v.get().getName(); }, R"(
    Get the name of the dimension of the path

    :returns: dimension name
)");
    defineEquality(path);

    py::class_<PotentiostatView> potentiostat(m, "PotentiostatData");
    // Potentiostat views get the same track helpers as the other two classes. Lookups and equality
    // go through get() in the same way.
    defineTrackNames(potentiostat);
    defineTrackLookup(potentiostat);
    potentiostat.def(
        "get_identifier", [](const PotentiostatView& v) { return v.get().getUri(); }, R"(
    Get the name of the potentiostat

    :returns: identifier
)");
    defineEquality(potentiostat);
}

// Registers EisDataset with the DatasetPtr holder, the same shared_ptr kind the views keep. The
// DatasetPtr lambdas below can therefore hand the Python object's own pointer to every view.
void registerDataset(py::module_& m) {
    py::class_<EisDataset, DataSet, DatasetPtr> cls(m, "EisDataset");
    cls.def(py::init<>(), R"(
    Class which contains EIS data.
)");
    // Converted anew on every read: the shared native constants must never change.
    cls.def_property_readonly_static("EMPTY_TRACK", [](const py::object&) { return EisDataset::EMPTY_TRACK; })
        .def_property_readonly_static("EMPTY_COMPLEX_TRACK",
                                      [](const py::object&) { return EisDataset::EMPTY_COMPLEX_TRACK; })
        .def_property_readonly_static("EMPTY_SPECTRA",
                                      [](const py::object&) { return EisDataset::EMPTY_SPECTRA; })
        .def_property_readonly_static("EMPTY_TRACKWAVE",
                                      [](const py::object&) { return EisDataset::EMPTY_TRACKWAVE; })
        .def_property_readonly_static("INVALID_PATH",
                                      [](const py::object&) { return PathView(EisDataset::INVALID_PATH); })
        .def_property_readonly_static(
            "INVALID_IMPEDANCE_DATA",
            [](const py::object&) { return ImpedanceView(EisDataset::INVALID_IMPEDANCE_DATA); })
        .def_property_readonly_static("INVALID_POTENTIOSTAT", [](const py::object&) {
            // The INVALID_* attributes are wrapped with the constant constructor, so they carry no
            // owner. They compare through the same __eq__ as views taken from a dataset.
            return PotentiostatView(EisDataset::INVALID_POTENTIOSTAT);
        });

    cls.def("get_row_count", &EisDataset::getRowCount, R"(
    Get number of measured impedance points

    :returns: number of points
)")
        .def(
            "get_frequencies", [](const EisDataset& d) { return d.getFrequencies(); }, R"(
    Get measured impedance points

    :returns: list with the frequency of every row, empty if the dataset has no frequency column
)")
        .def(
            "get_periods", [](const EisDataset& d) { return d.getPeriods(); }, R"(
    Get number of measured periods per impedance point

    :returns: list with the periods of every row
)")
        .def(
            "get_times", [](const EisDataset& d) { return d.getTimes(); }, R"(
    Get relative start time per impedance point

    :returns: list with the time of every row
)")
        .def(
            "get_meta_data_header", [](const EisDataset& d) { return d.getMetaDataHeader(); }, R"(
    Get the columns of the meta data

    Besides frequency, periods and time, a dataset with waves has the columns "wave_id" and "wave_size",
    also when it was read from a file written before they existed. Look an index up here by dimension name
    rather than hard-code it.

    :returns: list of :class:`varnel_link.ColumnHeader`
)")
        .def(
            "get_meta_column",
            [](const EisDataset& d, std::uint64_t index) { return d.getMetaColumn(index); }, py::arg("index"),
            R"(
    Get a meta column by its index

    :param index: position in :meth:`get_meta_data_header`
    :returns: list with the data, empty if there is no such column
)")
        .def(
            "get_wave_ids", [](const EisDataset& d) { return d.getWaveIds(); }, R"(
    Get the wave id of every row

    A wave id is the index into the wave table of a sync path (:meth:`varnel_link.PathData.get_waves`).
    Several rows can share one wave and therefore one id; -1 means that the row carries no wave.

    :returns: list with the ids, empty if the dataset has no wave id column
)")
        .def(
            "get_wave_sizes", [](const EisDataset& d) { return d.getWaveSizes(); }, R"(
    Get the number of samples of the wave of every row

    The number changes with the measured frequency.

    :returns: list with the sizes, empty if the dataset has no wave size column
)")
        .def("get_wave_id_for_row", &EisDataset::getWaveIdForRow, py::arg("row"), R"(
    Get the wave id a row belongs to

    :param row: row index
    :returns: wave id, -1 if the row has no wave; the row itself for data without wave ids
)")
        .def(
            "get_wave_for_row",
            [](const EisDataset& d, std::uint64_t pathIndex, std::uint64_t row) {
                // Selects the path by its index. pybind11 tries this overload first, so an integer
                // first argument lands here and a str falls through to the dimension overload.
                return d.getWaveForRow(pathIndex, row);
            },
            py::arg("path_index"), py::arg("row"), R"(
    Get the wave a row was measured with

    :param path_index: index of the sync path in :meth:`varnel_link.LiveDataHeaderEis.get_paths_data_headers`
    :param row: row index
    :returns: list with the samples, empty if the row has no wave
)")
        .def(
            "get_wave_for_row",
            [](const EisDataset& d, const std::string& dimension, std::uint64_t row) {
                return d.getWaveForRow(dimension, row);
            },
            py::arg("dimension"), py::arg("row"), R"(
    Get the wave a row was measured with, by the dimension name of the path

    :param dimension: dimension name of the path
    :param row: row index
    :returns: list with the samples, empty if the row or the path has no wave
)")
        .def(
            "get_impedances_dimensions",
            [](const EisDataset& d) {
                // Each dimension pair becomes a (numerator, denominator) tuple, in the order
                // getImpedancesDimensions returns them.
                py::list result;
                for (const auto& key : d.getImpedancesDimensions()) {
                    result.append(keyTuple(key));
                }
                return result;
            },
            R"(
    Get a list with numerator and denominator dimensions of the impedances

    :returns: list of (numerator, denominator) tuples
)")
        .def("get_impedances_names", &EisDataset::getImpedancesNames, R"(
    Get a list with the names of the impedances

    :returns: list of names, in the order of :meth:`get_impedances_dimensions`
)")
        .def(
            "get_impedance_data_by_name",
            [](const DatasetPtr& d, const std::string& name) {
                // The view records this dataset and its current generation. A miss yields the
                // ownerless INVALID_IMPEDANCE_DATA view.
                return ImpedanceView(d, d->getImpedanceDataByName(name));
            },
            py::arg("impedance_name"), R"(
    Get a :class:`varnel_link.ImpedanceData` object by the name the impedance was configured with

    An impedance configured without a name goes by its "numerator/denominator" signal path quotient. This
    is the readable way to pick one spectrum out of a setup with several KVA4 cards.

    :param impedance_name: name of the impedance
    :returns: the impedance, :attr:`INVALID_IMPEDANCE_DATA` if none has that name
)")
        .def(
            "get_impedances_data",
            [](const DatasetPtr& d) {
                // The callable captures d by reference. That is safe because impedancesDict calls
                // it only during this call, and each view it builds holds its own copy of the
                // pointer.
                return impedancesDict(
                    [&](const EisDataset::ImpedanceData& data) { return ImpedanceView(d, data); },
                    d->getImpedancesData());
            },
            R"(
    Get a dictionary with all :class:`varnel_link.ImpedanceData` objects

    :returns: dictionary keyed by (numerator, denominator) dimension pairs
)")
        .def(
            "get_impedance_data",
            [](const DatasetPtr& d, const std::string& numerator, const std::string& denominator) {
                // get_impedance_data has three dataset-level overloads here: two names, one name
                // and none. pybind11 picks among them by argument count.
                return ImpedanceView(d, d->getImpedanceData(numerator, denominator));
            },
            py::arg("numerator_dimension"), py::arg("denominator_dimension"), R"(
    Get a :class:`varnel_link.ImpedanceData` object which uses the passed dimension for numerator and denominator

    :param numerator_dimension: dimension name of the numerator path
    :param denominator_dimension: dimension name of the denominator path
    :returns: the impedance, :attr:`INVALID_IMPEDANCE_DATA` if none matches
)")
        .def(
            "get_impedance_data",
            [](const DatasetPtr& d, const std::string& dimension) {
                // Per its docstring, the single dimension may be that of either the numerator or
                // the denominator path.
                return ImpedanceView(d, d->getImpedanceData(dimension));
            },
            py::arg("dimension"), R"(
    Get a :class:`varnel_link.ImpedanceData` object which uses the passed dimension

    :param dimension: dimension name of the numerator or the denominator path
    :returns: the impedance, :attr:`INVALID_IMPEDANCE_DATA` if none matches
)")
        .def(
            "get_impedance_data", [](const DatasetPtr& d) { return ImpedanceView(d, d->getImpedanceData()); },
            R"(
    Get the first :class:`varnel_link.ImpedanceData` object

    :returns: the impedance, :attr:`INVALID_IMPEDANCE_DATA` if the dataset has none
)")
        .def("get_paths_dimensions", &EisDataset::getPathsDimensions, R"(
    Get a list with all available dimensions

    :returns: list with the dimension names of the paths
)")
        .def(
            "get_paths_data",
            [](const DatasetPtr& d) {
                // Each value is a PathView holding d, keyed by the dimension name of the path.
                py::dict result;
                for (const auto& [name, view] : d->getPathsData()) {
                    result[py::str(name)] = py::cast(PathView(d, view));
                }
                return result;
            },
            R"(
    Get a dictionary with all :class:`PathData` objects

    :returns: dictionary keyed by the dimension names of the paths
)")
        .def(
            "get_path_data",
            [](const DatasetPtr& d, const std::string& name) { return PathView(d, d->getPathData(name)); },
            py::arg("identifier"), R"(
    Get a :class:`PathData` object by identifier

    :param identifier: name of the potentiostat
    :returns: the path, :attr:`INVALID_PATH` if there is none with that dimension name
)")
        .def("get_potentiostats_identifiers", &EisDataset::getPotentiostatsIdentifiers, R"(
    Get a list with all available potentiostat names

    :returns: list with the identifiers
)")
        .def(
            "get_potentiostats_data",
            [](const DatasetPtr& d) {
                // Each value is a PotentiostatView holding d, keyed by the potentiostat
                // identifier.
                py::dict result;
                for (const auto& [identifier, view] : d->getPotentiostatsData()) {
                    result[py::str(identifier)] = py::cast(PotentiostatView(d, view));
                }
                return result;
            },
            R"(
    Get a dictionary with all :class:`PotentiostatData` objects

    :returns: dictionary keyed by the potentiostat identifiers
)")
        .def(
            "get_potentiostat_data",
            [](const DatasetPtr& d) { return PotentiostatView(d, d->getPotentiostatData()); },
            R"(
    Get the first :class:`PotentiostatData` object

    :returns: the potentiostat, :attr:`INVALID_POTENTIOSTAT` if there is none
)")
        .def(
            "get_potentiostat_data",
            [](const DatasetPtr& d, const std::string& identifier) {
                // An unknown identifier returns INVALID_POTENTIOSTAT, wrapped without an owner.
                return PotentiostatView(d, d->getPotentiostatData(identifier));
            },
            py::arg("identifier"), R"(
    Get a :class:`PotentiostatData` by a potentiostat name

    :param identifier: identifier of the potentiostat
    :returns: the potentiostat, :attr:`INVALID_POTENTIOSTAT` if there is none with that identifier
)")
        .def("append", &EisDataset::append, py::arg("to_append"), py::arg("time_offset") = 0.0, R"(
    Append a dataset by another

    AFTER THAT OPERATION ALL HELPER OBJECTS ARE INVALID: every :class:`varnel_link.ImpedanceData`,
    :class:`varnel_link.PathData` and :class:`varnel_link.PotentiostatData` taken from this dataset before
    raises when it is used; take them again.

    :param to_append: dataset to be appended to the data
    :param time_offset: additional offset for the time track
    :returns: true if append was successful
)")
        .def("__copy__", [](const EisDataset& d) { return std::make_shared<EisDataset>(d); })
        .def("__deepcopy__",
             [](const EisDataset& d, const py::dict&) { return std::make_shared<EisDataset>(d); })
        .def("recreate_original_job", &recreateEisJobFromDataset, kRecreateEisJobDoc);
}

} // namespace

// Adds the EIS header classes, then the dataset and its views, then the live data classes.
void init_eis_dataset_wrap(py::module_& m) {
    register_eis_headers(m);
    register_eis_dataset(m);
    register_eis_live_data(m);
}

// Has external linkage, separate from init_eis_dataset_wrap, so the views and dataset can be
// registered on their own. The view classes are registered before EisDataset.
void register_eis_dataset(py::module_& m) {
    registerViews(m);
    registerDataset(m);
}
