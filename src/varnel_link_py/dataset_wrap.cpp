/*
 * Registers the Python side of the common dataset types: the DatasetType enum, DatasetInfo, the
 * AbstractDataset and DataSet classes, and the LiveDataHeader and ColumnHeader readers.
 * init_dataset_wrap adds each class to the module in turn. DataSet names AbstractDataset and
 * VXml::XmlSerializable as Python bases, so both must already be registered when this runs. Both
 * dataset classes get get_job_info through defineDataSetMembers, which hands Python a JobInfo
 * returned by value. Dataset classes use a std::shared_ptr holder, the same holder the DcDataset
 * and EisDataset subclasses declare, so a subclass object can be passed wherever a base is
 * expected.
 */
#include "registrations.h"

#include "json_common/protocol/columnheader.h"
#include "json_common/protocol/livedataheader.h"
#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <pybind11/native_enum.h>
#include <pybind11/stl.h>

#include <memory>

namespace {

// Natively the kinds count from 0; in Python they read as the booleans they stand for (DC False, AC True).
class DatasetTypeEnum : public py::native_enum<DatasetType> {
public:
    using py::native_enum<DatasetType>::native_enum;

    // Rewrites each (name, value) tuple that value() collected so that its value becomes a Python
    // bool. The bool is the native value cast to int and compared with zero, so DC (0) becomes
    // False and any nonzero kind becomes True. It has to run after the last value() call and
    // before finalize(), which builds the Python enum from these tuples.
    DatasetTypeEnum& withBooleanValues() {
        for (std::size_t i = 0; i < members.size(); ++i) {
            py::tuple member = members[i];
            // Keeps the first item, the member name, unchanged and replaces only the value.
            members[i] = py::make_tuple(member[0], py::bool_(member[1].cast<int>() != 0));
        }
        return *this;
    }
};

// Never instantiated (no constructor), so no dataset operation can be overridden from Python.
class PyAbstractDataset : public AbstractDataset {
public:
    // Looks up a Python method named get_job_info on the object and calls it. If there is none,
    // the macro raises, because the native method is pure.
    const JobInfo& getJobInfo() const override {
        PYBIND11_OVERRIDE_PURE_NAME(const JobInfo&, AbstractDataset, "get_job_info", getJobInfo, );
    }
    // Same lookup under the Python name get_row_count.
    std::uint64_t getRowCount() const override {
        PYBIND11_OVERRIDE_PURE_NAME(std::uint64_t, AbstractDataset, "get_row_count", getRowCount, );
    }
    // Same lookup under the Python name get_info.
    DatasetInfo getInfo() const override {
        PYBIND11_OVERRIDE_PURE_NAME(DatasetInfo, AbstractDataset, "get_info", getInfo, );
    }
};

constexpr const char* kGetJobInfoDoc = R"(
    Get info to the job

    :returns: object with the job info
)";

// Returns by value, so the Python JobInfo is a separate object from the one held inside the
// dataset.
JobInfo jobInfoCopy(const AbstractDataset& dataset) {
    return dataset.getJobInfo();
}

// A template so that one definition serves any py::class_ instantiation. It is applied to
// AbstractDataset and again to DataSet, so each class gets its own get_job_info entry.
template <class Class> void defineDataSetMembers(Class& cls) {
    cls.def("get_job_info", &jobInfoCopy, kGetJobInfoDoc);
}

} // namespace

void init_dataset_wrap(py::module_& m) {
    // The Python base class is enum.Enum, so members behave as standard Python enum members.
    DatasetTypeEnum datasetType(m, "DatasetType", "enum.Enum",
                                "Enum which indicates the type of the dataset.");
    // Declaration order becomes the Python member order: DC first, then AC.
    datasetType.value("DC", DatasetType::DC).value("AC", DatasetType::AC);
    // withBooleanValues must come between the last value() and finalize(), or the members would
    // keep their integer values.
    datasetType.withBooleanValues().finalize();

    // Only a default constructor is bound. Python code fills the fields through the read-write
    // attributes, which keep their native names, including jobInfo.
    py::class_<DatasetInfo>(m, "DatasetInfo")
        .def(py::init<>())
        .def_readwrite("type", &DatasetInfo::type, "dataset type identifier")
        .def_readwrite("job_type", &DatasetInfo::job_type, "dataset type name")
        .def_readwrite("job_type_short", &DatasetInfo::job_type_short, "shortened dataset type name")
        .def_readwrite("num_rows", &DatasetInfo::num_rows, "number of rows in the dataset")
        .def_readwrite("first_time_value", &DatasetInfo::first_time_value, "first timestamp in the dataset")
        .def_readwrite("jobInfo", &DatasetInfo::jobInfo,
                       "information about the job that created this dataset");

    // PyAbstractDataset is given as the alias type and std::shared_ptr as the holder. Subclasses
    // registered with the same holder can then be converted to this base.
    py::class_<AbstractDataset, PyAbstractDataset, std::shared_ptr<AbstractDataset>> abstractDataset(
        m, "AbstractDataset");
    // Adds get_job_info before the other AbstractDataset methods.
    defineDataSetMembers(abstractDataset);
    // Both methods bind the native virtuals, so a call reaches the subclass implementation of the
    // actual object.
    abstractDataset.def("get_row_count", &AbstractDataset::getRowCount)
        .def("get_info", &AbstractDataset::getInfo, R"(
    Get summary information about the dataset

    :returns: object with the dataset info
)");

    // XmlSerializable is registered with the xml submodule, before any top-level class.
    py::class_<DataSet, AbstractDataset, VXml::XmlSerializable, std::shared_ptr<DataSet>> dataSet(m,
                                                                                                  "DataSet");
    // DataSet adds only get_job_info here. get_row_count and get_info come from the Python base
    // AbstractDataset.
    defineDataSetMembers(dataSet);

    // No constructor is bound, so LiveDataHeader objects reach Python only as return values of
    // native calls. get_columns converts the columns vector into a new Python list on each call.
    py::class_<LiveDataHeader>(m, "LiveDataHeader")
        .def("get_type", [](const LiveDataHeader& header) { return header.measurement_type; })
        .def("get_short_type", [](const LiveDataHeader& header) { return header.measurement_type_short; })
        .def(
            "get_columns", [](const LiveDataHeader& header) { return header.columns; }, R"(
    Get the :class:`varnel_link.ColumnHeader` list of the job.

    The list with :class:`varnel_link.ColumnHeader` objects describe the tracks that were measured in the job.

    :returns: list with the headers of the job
)")
        .def("get_number_of_columns", [](const LiveDataHeader& header) { return header.columns.size(); })
        // Only the columns count: the measurement type names a job, not the data layout.
        .def(
            "__eq__", [](const LiveDataHeader& a, const LiveDataHeader& b) { return a.columns == b.columns; },
            py::is_operator());

    // No constructor is bound either. The getters return the unit, dimension and urn fields, and
    // __eq__ defers to the native ColumnHeader operator==.
    py::class_<ColumnHeader>(m, "ColumnHeader")
        .def(
            "get_unit", [](const ColumnHeader& column) { return column.unit; }, R"(
    Get the unit of the column.

    :returns: unit name
)")
        .def(
            "get_dimension", [](const ColumnHeader& column) { return column.dimension; }, R"(
    Get the dimension name of the column.

    :returns: dimension name
)")
        .def(
            "get_urn", [](const ColumnHeader& column) { return column.urn; }, R"(
    Get the urn of the column.

    :returns: urn
)")
        .def(
            "__eq__", [](const ColumnHeader& a, const ColumnHeader& b) { return a == b; }, py::is_operator());
}
