#pragma once
// The Python extension module _varnel_link: one unit per registration routine, called by the module body
// (varnel_link_module.cpp) in a fixed order, base classes before derived ones. Each routine adds its
// classes to the module it is given. Depends on both native libraries and pybind11.
//
// Rules every unit keeps: a call that may wait for the workstation releases the interpreter lock;
// Python callables handed to the library are wrapped in PyCallable (pycallable.h), which the library may
// copy, call and drop on any thread; value-or-error results cross as the value or an ErrorObject
// (pyresults.h).

#include <pybind11/pybind11.h>

namespace py = pybind11;

void init_module_functions(py::module_& m);

// Submodule xml.
void init_xml_wrap(py::module_& m);
void init_xml_exporter_wrap(py::module_& m);
void register_xml_importer(py::module_& m);

void init_enums(py::module_& m);
void init_error_object_wrap(py::module_& m);
void init_job_info_wrap(py::module_& m);
void init_settings_wrap(py::module_& m);
void init_abstract_measurement_job_wrap(py::module_& m);
void init_discovery_wrap(py::module_& m);
void init_link_job_wrap(py::module_& m);
void init_dataset_wrap(py::module_& m);
void init_dc_dataset_wrap(py::module_& m);
void init_eis_dataset_wrap(py::module_& m);
void init_vrb_importer_wrap(py::module_& m);
void init_hardware_info_wrap(py::module_& m);
void init_hardware_settings_wrap(py::module_& m);
void init_user_hardware_settings_wrap(py::module_& m);

// Submodule control.
void init_get_hardware_info_job_wrap(py::module_& m);
void init_get_potentiostat_state_job_wrap(py::module_& m);
void init_get_adc_state_job_wrap(py::module_& m);
void init_get_hardware_settings_job_wrap(py::module_& m);
void init_set_firmware_update_job_wrap(py::module_& m);
void init_set_hardware_settings_job_wrap(py::module_& m);
void init_set_led_color_job_wrap(py::module_& m);
void init_switch_jobs_wrap(py::module_& m);
void init_set_active_current_ranges_job_wrap(py::module_& m);
void init_set_voltage_range_job_wrap(py::module_& m);
void init_set_active_gains_job_wrap(py::module_& m);
void init_set_bias_job_wrap(py::module_& m);
void init_set_cable_options_job_wrap(py::module_& m);
void init_measure_integral_job_wrap(py::module_& m);
void init_beep_sleep_job_wrap(py::module_& m);
void init_set_hardware_property_job_wrap(py::module_& m);
void init_get_hardware_property_job_wrap(py::module_& m);
void init_set_date_time_job_wrap(py::module_& m);
void init_get_date_time_job_wrap(py::module_& m);

// Submodule calibration.
void init_calibration_jobs_wrap(py::module_& m);

// Submodule meas and its submodule stop.
void init_eis_jobs_wrap(py::module_& m);
void init_eis_multisine_jobs_wrap(py::module_& m);
void init_geis_va_jobs_wrap(py::module_& m);
void init_cv_job_wrap(py::module_& m);
void init_fast_cycling_job_wrap(py::module_& m);
void init_ocv_job_wrap(py::module_& m);
void init_poga_job_wrap(py::module_& m);
void init_ramp_job_wrap(py::module_& m);
void init_steady_stairs_job_wrap(py::module_& m);
void init_dpv_job_wrap(py::module_& m);
void init_npv_job_wrap(py::module_& m);
void init_swv_job_wrap(py::module_& m);
void init_wave_jobs_wrap(py::module_& m);
void init_stop_conditions_wrap(py::module_& m);
