/*
 * Registers the module's enumerations and constant holders for Python. Most enums are
 * py::native_enum types derived from enum.Enum, filled either value by value or from a native
 * table of values and wire names (addEnumFromTable, addEventType). TrackNames, UnitNames and
 * VarnelLinkConnectionFlags are empty tag structs exposed as classes whose attributes are set with
 * addConstant. init_enums calls every adder once in a fixed order, and each native_enum becomes a
 * Python type only when its finalize() runs.
 */
#include "classconstant.h"
#include "registrations.h"

#include "json_common/configuration/device/workstation_info.h"
#include "json_common/configuration/setting.h"
#include "json_common/job_parameters/drift_correction.h"
#include "json_common/logging/errorcodeenum.h"
#include "json_common/resources/resourceinfo.h"
#include "varnel_link_json/events/eventtypeenum.h"
#include "varnel_link_json/events/logseverityenum.h"
#include "varnel_link_json/jobs/calibration/calibrationdatatype.h"
#include "varnel_link_json/jobs/calibration/jobs/calibrate/calibratejob.h"
#include "varnel_link_json/jobs/common/jobinfo.h"
#include "varnel_link_json/jobs/common/tracknames.h"
#include "varnel_link_json/jobs/control/potentiostatcoupling.h"
#include "varnel_link_json/queuestopmodeenum.h"
#include "varnel_link_json/varnellinkconnectionflags.h"

#include <pybind11/native_enum.h>

#include <cstdint>
#include <string>
#include <utility>

using varnel_py::addConstant;

namespace {

// Empty tag type that gives py::class_ a C++ type to hang the TrackNames constants on; no
// constructor is bound, so Python uses the class itself, never an instance.
struct TrackNamesWrapper {};
// Tag type for the UnitNames constants, used like TrackNamesWrapper.
struct UnitNamesWrapper {};
// Tag type for the VarnelLinkConnectionFlags constants.
struct VarnelLinkConnectionFlagsWrapper {};

// The Python members are the wire names of the native table, so the two cannot drift apart.
template <class Enum, class Table>
void addEnumFromTable(py::module_& m, const char* name, const char* doc, const Table& table) {
    // The "enum.Enum" base makes each member a real Python enum member, so iteration and identity
    // comparison work as for any Python enum.
    py::native_enum<Enum> e(m, name, "enum.Enum", doc);
    // Each table entry must decompose into a value followed by its text; members appear in Python
    // in the table's iteration order.
    for (const auto& [value, text] : table) {
        // Copying text into a std::string lets the loop accept any string-like text and hands
        // value() a null-terminated name; the copy lives until the end of this statement.
        e.value(std::string(text).c_str(), value);
    }
    // finalize() creates the Python enum type from the collected members and adds it to the
    // module.
    e.finalize();
}

// Listed by hand, each member with its own docstring; a member added to Setting::Type in C++ needs
// a line here to appear in Python.
void addSettingType(py::module_& m) {
    py::native_enum<Setting::Type>(m, "SettingType", "enum.Enum", "Type enumeration for Setting values")
        .value("UNINITIALIZED", Setting::Type::UNINITIALIZED, "uninitialized setting")
        .value("BOOL", Setting::Type::BOOL, "boolean setting")
        .value("INT", Setting::Type::INT, "integer setting")
        .value("DOUBLE", Setting::Type::DOUBLE, "double precision floating point setting")
        .value("STRING", Setting::Type::STRING, "string setting")
        .finalize();
}

// Member names come from JOB_STATUS_NAMES, so a status added to that table appears in Python
// without a change here.
void addJobStatus(py::module_& m) {
    addEnumFromTable<JobStatusEnum>(m, "JobStatusEnum", "Enum which indicates the status of the job.",
                                    JOB_STATUS_NAMES);
}

// Detail names come from JOB_STATUS_DETAIL_NAMES in the same way.
void addJobStatusDetail(py::module_& m) {
    addEnumFromTable<JobStatusDetailEnum>(m, "JobStatusDetailEnum",
                                          "An enum that explains the status in more detail.",
                                          JOB_STATUS_DETAIL_NAMES);
}

// Two members, each documented with what happens to the following jobs in the queue.
void addQueueStopMode(py::module_& m) {
    py::native_enum<QueueStopModeEnum>(
        m, "QueueStopModeEnum", "enum.Enum",
        "Enum with which you can select what should happen when the criteria is met.")
        .value("QUEUE_STOP_MODE_FLUSH", QueueStopModeEnum::QUEUE_STOP_MODE_FLUSH,
               "flush all the following jobs")
        .value("QUEUE_STOP_MODE_CONTINUE", QueueStopModeEnum::QUEUE_STOP_MODE_CONTINUE,
               "continue with the following job")
        .finalize();
}

void addDriftCorrection(py::module_& m) {
    py::native_enum<DriftCorrection>(
        m, "DriftCorrection", "enum.Enum",
        "Enum with which you can select how much of the drift correction an EIS measurement applies.")
        .value("FULL", DriftCorrection::FULL,
               "both estimators: spectral matched filter at exactly one recorded period, regression over the "
               "period means above. The default.")
        .value("DC_ONLY", DriftCorrection::DC_ONLY,
               "only the regression over the period means, so nothing at one recorded period. For a sample "
               "driven into its nonlinearity, where the unexcited bins carry distortion rather than drift.")
        .value("OFF", DriftCorrection::OFF,
               "no correction. The drift is still estimated and reported per path, nothing is subtracted "
               "from the measured lines.")
        .finalize();
}

void addPotentiostatCoupling(py::module_& m) {
    py::native_enum<PotentiostatCoupling>(m, "PotentiostatCoupling", "enum.Enum",
                                          "Enum with which you can select the feedback mode.")
        .value("POTENTIOSTATIC", PotentiostatCoupling::POTENTIOSTATIC, "voltage feedback")
        .value("GALVANOSTATIC", PotentiostatCoupling::GALVANOSTATIC, "current feedback")
        .value("FRA_PROBE", PotentiostatCoupling::FRA_PROBE,
               "internal feedback, mode must be used in combination with an FRA probe")
        .finalize();
}

// The alias C only shortens the long member list; only DC carries a member docstring.
void addCalibrationTypes(py::module_& m) {
    using C = CalibrationTypesEnum;
    py::native_enum<C>(m, "CalibrationTypesEnum", "enum.Enum",
                       "Enum which indicates the type of the calibration.")
        .value("DC", C::DC, "perform full DC calibration")
        .value("MAIN_SHUNTS_DC", C::MAIN_SHUNTS_DC)
        .value("EXTERNAL_POTENTIOSTAT_DC", C::EXTERNAL_POTENTIOSTAT_DC)
        .value("DUMP", C::DUMP)
        .value("LOAD", C::LOAD)
        .value("FILTER", C::FILTER)
        .value("GAIN", C::GAIN)
        .value("KVA_FILTER", C::KVA_FILTER)
        .value("KVA_GAIN", C::KVA_GAIN)
        .value("KVA4_FILTER", C::KVA4_FILTER)
        .value("KVA4_GAIN", C::KVA4_GAIN)
        .value("KVA4_DC_GAIN", C::KVA4_DC_GAIN)
        .value("VOLTAGE_RANGE", C::VOLTAGE_RANGE)
        .value("SHUNT_OPEN", C::SHUNT_OPEN)
        .value("SHUNT_LOAD", C::SHUNT_LOAD)
        .value("SHUNT_SHORT", C::SHUNT_SHORT)
        .value("SHUNT_REFERENCE", C::SHUNT_REFERENCE)
        .value("MAIN_VOLTAGE_RANGE", C::MAIN_VOLTAGE_RANGE)
        .value("MAIN_SHUNT_OPEN", C::MAIN_SHUNT_OPEN)
        .value("MAIN_SHUNT_LOAD", C::MAIN_SHUNT_LOAD)
        .value("MAIN_SHUNT_SHORT", C::MAIN_SHUNT_SHORT)
        .value("REFERENCE_ADC", C::REFERENCE_ADC)
        .finalize();
}

// Data type tags for calibration data, listed by hand without member docstrings.
void addCalibrationDataTypes(py::module_& m) {
    using C = CalibrationDataTypeEnum;
    py::native_enum<C>(m, "CalibrationDataTypeEnum", "enum.Enum",
                       "Enum which indicates the data type of the calibration data.")
        .value("UNDEFINED", C::UNDEFINED)
        .value("FLOAT", C::FLOAT)
        .value("FLOAT_VECTOR", C::FLOAT_VECTOR)
        .value("SPECTRA", C::SPECTRA)
        .value("STRING", C::STRING)
        .finalize();
}

// Severities are added from DEBUG to CRITICAL_ERROR, which is also the iteration order of the
// Python enum.
void addLogSeverity(py::module_& m) {
    py::native_enum<LogSeverityEnum>(m, "LogSeverityEnum", "enum.Enum",
                                     "Enum indicating the severity of a log message.")
        .value("DEBUG", LogSeverityEnum::DEBUG)
        .value("MESSAGE", LogSeverityEnum::MESSAGE)
        .value("WARNING", LogSeverityEnum::WARNING)
        .value("CRITICAL_ERROR", LogSeverityEnum::CRITICAL_ERROR)
        .finalize();
}

// Same table loop as addEnumFromTable, written out here with a multi-line docstring; the members
// come from EVENT_TYPE_NAMES.
void addEventType(py::module_& m) {
    py::native_enum<EventTypeEnum> types(m, "EventTypeEnum", "enum.Enum", R"(
    Enum which indicates the type of an event sent by the KM3.

    The value is returned by :meth:`varnel_link.VarnelLinkEventHandler.get_type` and tells for which
    event a handler created by one of the ``make_*_event_handler`` factories was registered.
    )");
    // Entries decompose as type then name, the same order addEnumFromTable expects.
    for (const auto& [type, name] : EVENT_TYPE_NAMES) {
        types.value(std::string(name).c_str(), type);
    }
    types.finalize();
}

void addConnectionStatus(py::module_& m) {
    py::native_enum<VarnelLinkConnectionStatusEnum>(m, "VarnelLinkConnectionStatusEnum", "enum.Enum",
                                                    "Indicates the connection status.")
        .value("DISCONNECTED", VarnelLinkConnectionStatusEnum::DISCONNECTED)
        .value("CONNECTED", VarnelLinkConnectionStatusEnum::CONNECTED)
        .finalize();
}

// Member names come from RESOURCE_TYPE_NAMES.
void addResourceType(py::module_& m) {
    addEnumFromTable<ResourceTypeEnum>(m, "ResourceTypeEnum",
                                       "Enum which indicates the type of the resource.", RESOURCE_TYPE_NAMES);
}

// Error code names come from ERROR_CODE_NAMES, so this enum follows the native table.
void addErrorCodes(py::module_& m) {
    addEnumFromTable<ErrorCodeEnum>(
        m, "ErrorCodeEnum", "Enum which indicates error codes for various operations.", ERROR_CODE_NAMES);
}

// Each getter makes a fresh str from the native constant.
void addTrackNames(py::module_& m) {
    // A class rather than an enum, so each attribute is a plain str rather than an enum member.
    py::class_<TrackNamesWrapper> names(m, "TrackNames", "Constants for track names used in datasets.");
    // std::pair{...} in the first entry fixes the element type of the braced list, and each later
    // entry converts to that pair type; the body runs once per entry, in listed order.
    for (const auto& [name, value] : {
             std::pair{"TIME", TrackNames::TIME},
             {"VOLTAGE", TrackNames::VOLTAGE},
             {"CURRENT", TrackNames::CURRENT},
             {"FREQUENCY", TrackNames::FREQUENCY},
             {"PERIODS", TrackNames::PERIODS},
             {"IMPEDANCE_ABSOLUTE", TrackNames::IMPEDANCE_ABSOLUTE},
             {"PHASE", TrackNames::PHASE},
             {"IMPEDANCE_ERROR", TrackNames::IMPEDANCE_ERROR},
             {"PHASE_ERROR", TrackNames::PHASE_ERROR},
             {"IMPEDANCE_DRIFT", TrackNames::IMPEDANCE_DRIFT},
             {"PHASE_DRIFT", TrackNames::PHASE_DRIFT},
             {"DC", TrackNames::DC},
             {"AMPLITUDE", TrackNames::AMPLITUDE},
             {"GAIN", TrackNames::GAIN},
             {"FILTER", TrackNames::FILTER},
             {"THD", TrackNames::THD},
             {"DRIFT", TrackNames::DRIFT},
             {"SHUNT", TrackNames::SHUNT},
             {"BANDWITH", TrackNames::BANDWITH},
             {"WAVE_ID", TrackNames::WAVE_ID},
             {"WAVE_SIZE", TrackNames::WAVE_SIZE},
         }) {
        // std::string(value) makes the stored constant a Python str, whatever string type the
        // native constant has.
        addConstant(names, name, std::string(value));
    }
}

// Parallel to addTrackNames but not identical: UnitNames has no DC or AMPLITUDE, names the phase
// unit PHASE_RAD and adds FILTER_HZ.
void addUnitNames(py::module_& m) {
    py::class_<UnitNamesWrapper> units(m, "UnitNames", "Constants for unit names used in datasets.");
    for (const auto& [name, value] : {
             std::pair{"TIME", UnitNames::TIME},
             {"VOLTAGE", UnitNames::VOLTAGE},
             {"CURRENT", UnitNames::CURRENT},
             {"FREQUENCY", UnitNames::FREQUENCY},
             {"PERIODS", UnitNames::PERIODS},
             {"IMPEDANCE_ABSOLUTE", UnitNames::IMPEDANCE_ABSOLUTE},
             {"PHASE_RAD", UnitNames::PHASE_RAD},
             {"IMPEDANCE_ERROR", UnitNames::IMPEDANCE_ERROR},
             {"PHASE_ERROR", UnitNames::PHASE_ERROR},
             {"IMPEDANCE_DRIFT", UnitNames::IMPEDANCE_DRIFT},
             {"PHASE_DRIFT", UnitNames::PHASE_DRIFT},
             {"GAIN", UnitNames::GAIN},
             {"FILTER", UnitNames::FILTER},
             {"FILTER_HZ", UnitNames::FILTER_HZ},
             {"THD", UnitNames::THD},
             {"DRIFT", UnitNames::DRIFT},
             {"SHUNT", UnitNames::SHUNT},
             {"BANDWITH", UnitNames::BANDWITH},
             {"WAVE_ID", UnitNames::WAVE_ID},
             {"WAVE_SIZE", UnitNames::WAVE_SIZE},
         }) {
        // Same conversion to str as for the track names.
        addConstant(units, name, std::string(value));
    }
}

void addConnectionFlags(py::module_& m) {
    py::class_<VarnelLinkConnectionFlagsWrapper> flags(m, "VarnelLinkConnectionFlags",
                                                       "Flags for the VarnelLink connection.");
    // Flag values go to addConstant without conversion, unlike the string constants above, so
    // pybind11 converts them from their C++ type.
    addConstant(flags, "NONE", VarnelLinkConnectionFlags::NONE);
    addConstant(flags, "USE_SSL", VarnelLinkConnectionFlags::USE_SSL);
    addConstant(flags, "SKIP_SSL_CERT_VALIDATION", VarnelLinkConnectionFlags::SKIP_SSL_CERT_VALIDATION,
                "Skip any TLS certificate check");
    addConstant(flags, "SKIP_SSL_HOSTNAME_MATCHING", VarnelLinkConnectionFlags::SKIP_SSL_HOSTNAME_MATCHING,
                "Skip only TLS certificate hostname check");
    addConstant(flags, "SSL_DO_NOT_USE_SYSTEM_CAS", VarnelLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS,
                "Do not trust CAs supplyed by the OS");
    addConstant(flags, "IGNORE_PROTOCOL_MISMATCH", VarnelLinkConnectionFlags::IGNORE_PROTOCOL_MISMATCH);
    addConstant(flags, "SSL_VERIFY_CUSTOM_HOSTNAME", VarnelLinkConnectionFlags::SSL_VERIFY_CUSTOM_HOSTNAME,
                R"(
    Validate the server certificate against :attr:`varnel_link.TlsConfiguration.certificate_hostname`

    The check is made instead of against the host used to connect. Useful when connecting via an IP
    address or a custom DNS name while the certificate is issued to a different (e.g. mDNS) name.
    If the flag is set but ``certificate_hostname`` is empty, the connection host is used as a fallback.
    :attr:`SKIP_SSL_HOSTNAME_MATCHING` takes precedence: when both are set the hostname check is skipped
    entirely and ``certificate_hostname`` only serves as the SNI name.
    )");
}

void addWorkstationMode(py::module_& m) {
    py::native_enum<WorkstationModeEnum>(m, "WorkstationModeEnum", "enum.Enum", R"(
    Enum indicating the operating mode of the KM3

    Indicates whether the device can be used normally or whether it is in recovery mode for resetting settings.
    )")
        .value("NORMAL", WorkstationModeEnum::NORMAL)
        .value("RECOVERY", WorkstationModeEnum::RECOVERY)
        .value("FAILSAFE", WorkstationModeEnum::FAILSAFE)
        .value("EMULATION", WorkstationModeEnum::EMULATION)
        .finalize();
}

} // namespace

// Runs each adder once; pybind11 refuses to register the same C++ type as a class twice, so a
// second call on a module would fail when it reaches the class registrations.
void init_enums(py::module_& m) {
    // None of the adders depends on another, so this order only decides the order in which the
    // types are added to the module.
    addSettingType(m);
    addJobStatus(m);
    addConnectionStatus(m);
    addJobStatusDetail(m);
    addQueueStopMode(m);
    addPotentiostatCoupling(m);
    addDriftCorrection(m);
    addCalibrationTypes(m);
    addCalibrationDataTypes(m);
    addResourceType(m);
    addErrorCodes(m);
    addTrackNames(m);
    addUnitNames(m);
    addConnectionFlags(m);
    addWorkstationMode(m);
    addLogSeverity(m);
    addEventType(m);
}
