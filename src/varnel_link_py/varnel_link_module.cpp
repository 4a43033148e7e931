// Init entry and body of the extension module `_varnel_link`. The body registers every Python class in a
// fixed order: a class must come after its Python base classes.

#include "pythonversioncheck.h"
#include "registrations.h"

#include "json_common/jobs/joboptions.h"
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <pybind11/options.h>

#include <string>

namespace {

constexpr const char* kModuleDoc =
    "varnel_link library enabling programmatic control of Varnel KM3 potentiostats";

// No constructor is bound, so Python receives SwitchOnInfo objects only from native results. Their
// fields can still be reassigned.
void register_switch_on_info(py::module_& m) {
    py::class_<SwitchOnInfo>(m, "SwitchOnInfo")
        .def_readwrite("applied_bias", &SwitchOnInfo::applied_bias, "bias that was actually applied")
        .def_readwrite("voltage", &SwitchOnInfo::voltage, "output voltage of the potentiostat")
        .def_readwrite("current", &SwitchOnInfo::current, "output current of the potentiostat");
}

void register_job_options(py::module_& m) {
    py::class_<JobOptions>(m, "JobOptions")
        .def(py::init([](bool bypass_queue, bool discard_result_data) {
                 // The aggregate initialiser assigns by member order. If JobOptions declared
                 // discard_result_data before bypass_queue, the two keyword arguments would
                 // silently swap.
                 return JobOptions{bypass_queue, discard_result_data};
             }),
             py::arg("bypass_queue") = false, py::arg("discard_result_data") = false, R"(
    Create a set of job options.

    Options which apply to the execution of a job, not to its measurement parameters.
    An instance is passed to :meth:`varnel_link.AbstractMeasurementJob.set_job_options` before the job
    is handed to :meth:`varnel_link.VarnelLink.do_job`. Only options which are set are transmitted to
    the KM3, an absent option means False.

    :param bypass_queue: The job is not appended to the job queue but executed right away. The KM3 rejects the job with :attr:`varnel_link.ErrorCodeEnum.QUEUE_BYPASS_NOT_ALLOWED` if this is not permitted.
    :param discard_result_data: The KM3 does not store the result data of the job, so no job result resource is created. Live data events are still sent, but :meth:`varnel_link.VarnelLink.get_job_result_data` fails with :attr:`varnel_link.ErrorCodeEnum.RESULT_DATA_DISCARDED`.
    )")
        .def_readwrite("bypass_queue", &JobOptions::bypass_queue,
                       "the job is not appended to the job queue but executed right away")
        .def_readwrite("discard_result_data", &JobOptions::discard_result_data,
                       "the KM3 does not store the result data of the job");
}

using ReenumerateHardwareJob =
    MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &JobNames::REENUMERATE_HARDWARE_JOB_NAME>;
using InitializeRtcJob =
    MeasurementJobTemplate<AbstractMeasurementJob::Parameterless, &JobNames::INITIALIZE_RTC_JOB_NAME>;

// The two jobs without parameters: a constructor and a docstring are all they add to the base class.
template <typename Job>
void register_parameterless_job(py::module_& control, const char* name, const char* doc) {
    // AbstractMeasurementJob is named as the Python base. Its registration
    // (init_abstract_measurement_job_wrap) therefore has to run before the control submodule is
    // filled.
    py::class_<Job, AbstractMeasurementJob>(control, name).def(py::init<>(), doc);
}

constexpr const char* kReenumerateHardwareDoc = R"(
    Reenumerate hardware job

    Reenumerates all connected hardware devices to detect newly connected or disconnected potentiostats like TX4x4 or LD5005.
    After executing this job, the hardware has to be reconfigured again using the :class:`varnel_link.control.SetHardwareSettingsJob`.

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
              "do": "/job/start",
              "job": {
                  "type": "reenumerate_hardware",
                  "parameters": {}
              },
              "request_id": "reenumerate-hardware-job-uuid-example"
          }
    )";

constexpr const char* kInitializeRtcDoc = R"(
    Initialize Rtc Job

    This job initializes the real-time clock (RTC) of the KM3, must be performed after replacing the CPU battery.

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
              "do": "/job/start",
              "job": {
                  "type": "initialize_rtc",
                  "parameters": {}
              },
              "request_id": "initialize-rtc-job-uuid-example"
          }
    )";

void varnel_link_module_body(py::module_& m) {
    // The options object is scoped. Its settings apply to every registration inside this body and
    // revert when it is destroyed at the end of the body.
    py::options options;
    options.enable_user_defined_docstrings();
    options.enable_function_signatures();
    options.enable_enum_members_docstring();

    // Set here rather than in the PyModuleDef, whose doc field is null.
    m.attr("__doc__") = kModuleDoc;
    init_module_functions(m);

    // Submodules are created at their place in the order; later registrations fill them.
    auto xml = m.def_submodule("xml", "Submodule with xml utilities.");
    init_xml_wrap(xml);
    init_xml_exporter_wrap(xml);
    register_xml_importer(xml);

    // The remaining order is fixed so that each class follows its Python base classes. Moving a
    // registration above its base makes pybind11 fail at import time.
    init_link_job_wrap(m);
    init_enums(m);
    init_error_object_wrap(m);
    init_dataset_wrap(m);
    init_dc_dataset_wrap(m);
    init_eis_dataset_wrap(m);
    init_vrb_importer_wrap(m);
    init_hardware_info_wrap(m);

    register_switch_on_info(m);
    register_job_options(m);
    init_job_info_wrap(m);
    init_hardware_settings_wrap(m);
    init_settings_wrap(m);
    // Registered before init_user_hardware_settings_wrap and before every job in the control, meas
    // and calibration submodules.
    init_abstract_measurement_job_wrap(m);
    init_user_hardware_settings_wrap(m);
    init_discovery_wrap(m);

    auto control = m.def_submodule("control", "Submodule with control jobs.");
    init_get_hardware_info_job_wrap(control);
    init_get_potentiostat_state_job_wrap(control);
    init_get_adc_state_job_wrap(control);
    init_get_hardware_settings_job_wrap(control);
    register_parameterless_job<ReenumerateHardwareJob>(control, "ReenumerateHardwareJob",
                                                       kReenumerateHardwareDoc);
    init_set_firmware_update_job_wrap(control);
    init_set_hardware_settings_job_wrap(control);
    init_set_led_color_job_wrap(control);
    init_switch_jobs_wrap(control);
    init_set_active_current_ranges_job_wrap(control);
    init_set_voltage_range_job_wrap(control);
    init_set_active_gains_job_wrap(control);
    init_set_bias_job_wrap(control);
    init_set_cable_options_job_wrap(control);
    init_measure_integral_job_wrap(control);
    init_beep_sleep_job_wrap(control);
    register_parameterless_job<InitializeRtcJob>(control, "InitializeRtcJob", kInitializeRtcDoc);
    init_set_hardware_property_job_wrap(control);
    init_get_hardware_property_job_wrap(control);
    init_set_date_time_job_wrap(control);
    init_get_date_time_job_wrap(control);
    auto meas = m.def_submodule("meas", "Submodule with measurement jobs.");
    init_eis_jobs_wrap(meas);
    init_eis_multisine_jobs_wrap(meas);
    init_geis_va_jobs_wrap(meas);
    init_cv_job_wrap(meas);
    init_fast_cycling_job_wrap(meas);
    init_ocv_job_wrap(meas);
    init_poga_job_wrap(meas);
    init_ramp_job_wrap(meas);
    init_steady_stairs_job_wrap(meas);
    init_dpv_job_wrap(meas);
    init_npv_job_wrap(meas);
    init_swv_job_wrap(meas);
    init_wave_jobs_wrap(meas);
    // Nested under meas, so its module name is the meas module's name followed by ".stop".
    auto stop = meas.def_submodule("stop", "Submodule with measurement jobs.");
    init_stop_conditions_wrap(stop);
    auto calibration = m.def_submodule("calibration", "Submodule with calibration jobs.");
    init_calibration_jobs_wrap(calibration);
}

// The exec slot of multi-phase initialisation, which Python calls with the module object created
// from the definition. The body runs only when no completed module is cached under the spec's
// name. After a successful run the module is recorded, so a repeated exec for the same name does
// not register the classes a second time.
int varnel_link_module_exec(PyObject* pm) {
    try {
        pybind11::detail::ensure_internals();
        // Borrowed, because the interpreter owns the module reference passed in.
        auto m = py::reinterpret_borrow<py::module_>(pm);
        if (!pybind11::detail::get_cached_module(py::str(m.attr("__spec__").attr("name")))) {
            varnel_link_module_body(m);
            pybind11::detail::cache_completed_module(m);
        }
        // Zero reports success. On an exception, the catch macro sets the Python error and -1
        // signals the failure.
        return 0;
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return -1;
}

} // namespace

// The version check runs before any pybind11 call, so an interpreter that doesn't match gets an
// ImportError with an explanation instead of failing inside pybind11.
extern "C" PYBIND11_EXPORT PyObject* PyInit__varnel_link() {
    const char* runtimeVersion = Py_GetVersion();
    if (!varnel_py::isCompatiblePythonVersion(runtimeVersion)) {
        PyErr_SetString(PyExc_ImportError, varnel_py::pythonVersionMismatchText(runtimeVersion).c_str());
        return nullptr;
    }
    try {
        pybind11::detail::ensure_internals();
        // The slots and the definition are static because PyModuleDef_Init returns a pointer to
        // def that Python keeps using after this function returns. The slots mark the module as
        // unsupported in subinterpreters.
        static pybind11::detail::slots_array slots = pybind11::detail::init_slots(
            &varnel_link_module_exec, py::multiple_interpreters::not_supported());
        // The fields are: name, doc (null), state size 0, no method table, the slots, and no
        // traverse, clear or free functions.
        static PyModuleDef def{PyModuleDef_HEAD_INIT, "_varnel_link", nullptr, 0,      nullptr,
                               slots.data(),          nullptr,        nullptr, nullptr};
        return PyModuleDef_Init(&def);
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return nullptr;
}
