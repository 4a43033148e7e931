// Submodule `calibration`: the calibrate job and the service jobs for calibration data, the mesh file and
// the filter-usage matrix. The calibration type is given as its text or as a CalibrationTypesEnum member;
// the jobs hold and send the text.

#include "control_job_wrap.h"

#include "varnel_link_json/jobs/calibration/jobs/calibrate/calibratejob.h"
#include "varnel_link_json/jobs/calibration/jobs/get_calibration_data/get_calibration_datajob.h"
#include "varnel_link_json/jobs/calibration/jobs/get_filter_usage_matrix/get_filter_usage_matrixjob.h"
#include "varnel_link_json/jobs/calibration/jobs/get_mesh_json_file/get_mesh_json_filejob.h"
#include "varnel_link_json/jobs/calibration/jobs/set_calibration_data/set_calibration_datajob.h"
#include "varnel_link_json/jobs/calibration/jobs/set_mesh_json_file/set_mesh_json_filejob.h"

#include <pybind11/complex.h>

namespace {

using namespace varnel_py;
using Indexes = std::vector<std::uint64_t>;

// The three members that locate a calibration entry, shared by the calibrate, get-data and
// set-data records, so each such record type needs members with these names; the tuple order is
// the order in which the properties are defined.
template <class Record> auto addressFields() {
    return std::make_tuple(field("calibration_type", &Record::calibration_type),
                           field("calibration_path", &Record::calibration_path),
                           field("indexes", &Record::indexes));
}

// tuple_cat flattens the three address fields and the five data fields into one tuple of eight
// Field entries, address members first, so defineParameterClass gets them as one flat list.
template <class Record> auto setDataFields() {
    return std::tuple_cat(addressFields<Record>(),
                          std::make_tuple(field("data_type", &Record::data_type),
                                          field("float_data", &Record::float_data),
                                          field("float_vector_data", &Record::float_vector_data),
                                          field("spectra_data", &Record::spectra_data),
                                          field("string_data", &Record::string_data)));
}

// `paths` of the calibrate records has no property: Python sets it only through the constructor.
template <class Object, class Fields>
void defineFields(py::module_& m, const char* name, const Fields& fields) {
    // Complete is fixed to false, so the coverage check that defineParameterClass runs over
    // described records is skipped, and a record may keep members that have no property.
    defineParameterClass<Object, false>(m, name, fields);
}

// Each calibrate record, the text one and the enum one, gets its own parameter class. The job gets
// two constructors that differ only in the type of calibration_type.
void defineCalibrate(py::module_& m) {
    defineFields<CalibrateJob::ParameterObject>(m, "CalibrateParametersStringPy",
                                                addressFields<CalibrateParametersString>());
    defineFields<CalibrateParameters>(m, "CalibrateParametersPy", addressFields<CalibrateParameters>());

    ControlJob<CalibrateJob> cls(m, "CalibrateJob");
    // pybind11 tries the constructors in the order they are defined. A str for calibration_type
    // lands here, while an enum member, which does not convert to std::string, falls through to
    // the next one. Called with no arguments this one wins, and calibration_type is "dc".
    cls.def(py::init([](std::string type, std::string path, Indexes indexes, std::vector<std::string> paths) {
                return std::make_unique<CalibrateJob>(CalibrateParametersString{
                    std::move(type), std::move(path), std::move(indexes), std::move(paths)});
            }),
            py::arg("calibration_type") = std::string("dc"), py::arg("calibration_path") = std::string(),
            py::arg("indexes") = Indexes{}, py::arg("paths") = std::vector<std::string>{},
            "\n    Calibrate job\n        \n    This job starts a calibration of the passed type.\n\n"
            "    :param calibration_type: calibration type, only \"dc\" available\n    ");
    // The enum record goes to CalibrateJob as it is, with no calibrationTypesEnumToString call,
    // unlike the set and get jobs below. This docstring is built at run time as a std::string, so
    // keepText stores it where pybind11's pointer stays valid. The example value "dc" is passed
    // with its JSON quotes.
    cls.def(
        py::init(
            [](CalibrationTypesEnum type, std::string path, Indexes indexes, std::vector<std::string> paths) {
                return std::make_unique<CalibrateJob>(
                    CalibrateParameters{type, std::move(path), std::move(indexes), std::move(paths)});
            }),
        py::arg("calibration_type") = CalibrationTypesEnum::DC, py::arg("calibration_path") = std::string(),
        py::arg("indexes") = Indexes{}, py::arg("paths") = std::vector<std::string>{},
        keepText(
            std::string(
                "\n    Calibrate job\n        \n    This job starts a calibration of the passed type.\n\n") +
            "    :param calibration_type: calibration type, only CalibrationTypesEnum.DC available\n\n" +
            jsonExample("calibrate", {{"calibration_type", "\"dc\""}}) + "    "));
    defineParametersProperty(cls, parametersDoc("calibration", "CalibrateParameters"));
}

using SetDataJob = SetCalibrationDataJob;

// Shared by both SetCalibrationDataJob constructors, so the same finiteness checks run whichever
// way the calibration type was given; the enum overload converts the type to text before calling.
std::unique_ptr<SetDataJob> makeSetData(std::string type, std::string path, Indexes indexes,
                                        std::string dataType, double floatData,
                                        std::vector<double> vectorData, FrequencyComplexMap spectra,
                                        std::string stringData) {
    // The numeric members are checked before any job exists, so a NaN or infinity in float_data,
    // float_vector_data or spectra_data refuses the construction; strings and indexes pass
    // unchecked.
    requireFinite(floatData, "float_data");
    requireFinite(vectorData, "float_vector_data");
    requireFinite(spectra, "spectra_data");
    // The record is filled positionally, so the argument order here must follow the record's
    // member order.
    return std::make_unique<SetDataJob>(SetCalibrationDataParameters{
        std::move(type), std::move(path), std::move(indexes), std::move(dataType), floatData,
        std::move(vectorData), std::move(spectra), std::move(stringData)});
}

void defineCalibrationData(py::module_& m) {
    // All eight address and data fields get properties, and the setters from defineControlProperty
    // refuse non-finite doubles, vectors and spectra after construction too.
    defineFields<SetDataJob::ParameterObject>(m, "SetCalibrationDataParametersPy",
                                              setDataFields<SetCalibrationDataParameters>());
    ControlJob<SetDataJob> set(m, "SetCalibrationDataJob");
    // A string literal has static storage, so this docstring needs no keepText; both constructors
    // share it.
    const char* setDoc = "\n    SetCalibrationDataJob - No customer should call this job\n    ";
    // Unlike CalibrateJob, calibration_type has no default, so it must be passed every time; each
    // data argument defaults to empty or zero.
    set.def(py::init([](std::string type, std::string path, Indexes indexes, std::string dataType,
                        double floatData, std::vector<double> vectorData, FrequencyComplexMap spectra,
                        std::string stringData) {
                return makeSetData(std::move(type), std::move(path), std::move(indexes), std::move(dataType),
                                   floatData, std::move(vectorData), std::move(spectra),
                                   std::move(stringData));
            }),
            py::arg("calibration_type"), py::arg("calibration_path") = std::string(),
            py::arg("indexes") = Indexes{}, py::arg("data_type") = std::string(), py::arg("float_data") = 0,
            py::arg("float_vector_data") = std::vector<double>{},
            py::arg("spectra_data") = FrequencyComplexMap{}, py::arg("string_data") = std::string(), setDoc);
    // The enum becomes its text through calibrationTypesEnumToString, so both overloads build the
    // same text record through makeSetData.
    set.def(py::init([](CalibrationTypesEnum type, std::string path, Indexes indexes, std::string dataType,
                        double floatData, std::vector<double> vectorData, FrequencyComplexMap spectra,
                        std::string stringData) {
                return makeSetData(calibrationTypesEnumToString(type), std::move(path), std::move(indexes),
                                   std::move(dataType), floatData, std::move(vectorData), std::move(spectra),
                                   std::move(stringData));
            }),
            py::arg("calibration_type"), py::arg("calibration_path") = std::string(),
            py::arg("indexes") = Indexes{}, py::arg("data_type") = std::string(), py::arg("float_data") = 0,
            py::arg("float_vector_data") = std::vector<double>{},
            py::arg("spectra_data") = FrequencyComplexMap{}, py::arg("string_data") = std::string(), setDoc);
    defineParametersProperty(set, parametersDoc("calibration", "SetCalibrationDataParametersPy"));

    // The get-data parameters are only the three address fields; the data itself comes back
    // through the getters below.
    defineFields<GetCalibrationDataJob::ParameterObject>(m, "GetCalibrationDataParametersPy",
                                                         addressFields<GetCalibrationDataParameters>());
    ControlJob<GetCalibrationDataJob> get(m, "GetCalibrationDataJob");
    const char* getDoc = "\n    Set Calibration Data job - No customer should call this job\n    ";
    // Same overload order as above: a str matches here, and an enum member matches the next one,
    // which converts it to text before building the record.
    get.def(py::init([](std::string type, std::string path, Indexes indexes) {
                return std::make_unique<GetCalibrationDataJob>(
                    GetCalibrationDataParameters{std::move(type), std::move(path), std::move(indexes)});
            }),
            py::arg("calibration_type"), py::arg("calibration_path") = std::string(),
            py::arg("indexes") = Indexes{}, getDoc);
    get.def(py::init([](CalibrationTypesEnum type, std::string path, Indexes indexes) {
                return std::make_unique<GetCalibrationDataJob>(GetCalibrationDataParameters{
                    calibrationTypesEnumToString(type), std::move(path), std::move(indexes)});
            }),
            py::arg("calibration_type"), py::arg("calibration_path") = std::string(),
            py::arg("indexes") = Indexes{}, getDoc);
    // One near-empty literal docstring shared by the getters below.
    const char* empty = "\n    ";
    get.def(
           "get_data",
           [](const GetCalibrationDataJob& job) -> py::object {
               // Picks the getter by the type the job reports and returns a Python float, a
               // converted vector, the converted spectra or a str, so a caller need not ask
               // get_calibration_data_type first.
               switch (job.getCalibrationDataType()) {
               case CalibrationDataTypeEnum::FLOAT:
                   return py::float_(job.getFloatData());
               case CalibrationDataTypeEnum::FLOAT_VECTOR:
                   return py::cast(job.getFloatVectorData());
               case CalibrationDataTypeEnum::SPECTRA:
                   return py::cast(job.getSpectraData());
               case CalibrationDataTypeEnum::STRING:
                   return py::str(job.getStringData());
               // Any enum value without a case here raises RuntimeError, through pybind11's
               // translation of std::runtime_error.
               default:
                   throw std::runtime_error("Unknown calibration data type");
               }
           },
           empty)
        .def("get_calibration_data_type", &GetCalibrationDataJob::getCalibrationDataType, empty)
        .def("get_float_data", &GetCalibrationDataJob::getFloatData, empty)
        .def("get_float_vector_data", &GetCalibrationDataJob::getFloatVectorData, empty)
        .def("get_spectra_data", &GetCalibrationDataJob::getSpectraData, empty)
        .def("get_string_data", &GetCalibrationDataJob::getStringData, empty);
    defineParametersProperty(get, parametersDoc("calibration", "GetCalibrationDataParametersPy"));
}

void defineMeshFile(py::module_& m) {
    // The mesh download job takes no parameters, so it has neither a parameter class nor a
    // parameters property.
    ControlJob<GetMeshJsonFileJob> get(m, "GetMeshJsonFileJob");
    get.def(py::init([] { return std::make_unique<GetMeshJsonFileJob>(); }),
            "\n    GetMeshJsonFileJob job - No customer should call this job\n    ")
        .def(
            "get_job_result",
            [](const GetMeshJsonFileJob& job) {
                // The result is copied out of the job and then copied into a Python bytes object;
                // reinterpret_cast is needed because py::bytes takes char data while the job holds
                // std::byte.
                const std::vector<std::byte> content = job.getJobResult();
                return py::bytes(reinterpret_cast<const char*>(content.data()), content.size());
            },
            "\n    Get the queried mesh file contents.\n\n    :returns: bytes object with the file "
            "contents\n    ");

    // Complete keeps its default of true here, so when the record is described, the single
    // resource_id field is checked against its members.
    defineParameterClass<SetMeshJsonFileJob::ParameterObject>(
        m, "SetMeshJsonFileParametersPy", field("resource_id", &SetMeshJsonFileParameters::resource_id));
    ControlJob<SetMeshJsonFileJob> set(m, "SetMeshJsonFileJob");
    // resource_id has no default; the record is built through checkedRecord, with default
    // JobOptions.
    defineFieldsInit(set, std::make_tuple(field("resource_id", &SetMeshJsonFileParameters::resource_id)),
                     "\n    SetMeshJsonFileJob - No customer should call this job\n    ",
                     py::arg("resource_id"));
    defineParametersProperty(set, parametersDoc("calibration", "SetMeshJsonFileParametersPy"));
}

// FilterUsageMatrix gets a default constructor and a read-write matrix member; the job's
// get_job_result below returns getJobResult by value.
void defineFilterUsage(py::module_& m) {
    py::class_<FilterUsageMatrix>(m, "FilterUsageMatrix")
        .def(py::init<>())
        .def_readwrite("matrix", &FilterUsageMatrix::matrix, "filter matrix");
    defineParameterClass<GetFilterUsageMatrixJob::ParameterObject>(
        m, "GetFilterUsageMatrixParametersPy",
        field("kva4_path", &GetFilterUsageMatrixParameters::kva4_path));
    ControlJob<GetFilterUsageMatrixJob> cls(m, "GetFilterUsageMatrixJob");
    defineFieldsInit(cls, std::make_tuple(field("kva4_path", &GetFilterUsageMatrixParameters::kva4_path)),
                     "\n     GetFilterUsageMatrixJob job - No customer should call this job\n    ",
                     py::arg("kva4_path"));
    defineParametersProperty(cls, parametersDoc("calibration", "GetFilterUsageMatrixParametersPy"));
    defineJobResult(cls, "\n");
}

} // namespace

// The job classes derive from AbstractMeasurementJob, which pybind11 needs registered before them.
// The CalibrationTypesEnum default is converted to Python when its constructor is defined, so the
// enum must also be registered before this runs.
void init_calibration_jobs_wrap(py::module_& m) {
    defineCalibrate(m);
    defineCalibrationData(m);
    defineMeshFile(m);
    defineFilterUsage(m);
}
