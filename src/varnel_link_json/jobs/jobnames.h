/*
 * Collects the wire type text of every job in one struct, grouped by kind; as static constexpr
 * members the arrays need no definition elsewhere, and each has one fixed address to use as a
 * template argument.
 */
#pragma once

// The wire job types. Each constant is a character array so that its address can serve as the template
// argument that gives every job type a class of its own (`&JobNames::CV_JOB_NAME`). Texts are compared
// byte for byte; the service texts carry a tool-symbol prefix that is part of the type.

struct JobNames {
    // DC techniques
    static constexpr char OCV_JOB_NAME[] = "ocv";
    static constexpr char CV_JOB_NAME[] = "cv";
    static constexpr char FAST_CYCLING_JOB_NAME[] = "fast_cycling";
    static constexpr char POGA_JOB_NAME[] = "poga";
    static constexpr char RAMP_JOB_NAME[] = "ramp";
    static constexpr char STEADYSTAIRS_JOB_NAME[] = "steady_stairs";
    static constexpr char DPV_JOB_NAME[] = "dpv";
    static constexpr char NPV_JOB_NAME[] = "npv";
    static constexpr char SWV_JOB_NAME[] = "swv";
    static constexpr char WAVE_JOB_NAME[] = "wave";
    // wave_file is a type of its own, not a form of wave: the factory pairs it with
    // WaveFileParameters.
    static constexpr char WAVE_FILE_JOB_NAME[] = "wave_file";
    // Despite its name, this type is registered as a DcMeasurementJob with AcCvParameters, and its
    // text differs from cv, so the two get different classes.
    static constexpr char AC_CV_JOB_NAME[] = "ac_cv";

    // impedance techniques
    static constexpr char EIS_GENERATE_JOB_NAME[] = "eis";
    // Each impedance technique has a generated and a table form; both forms go through
    // AcMeasurementJob, each with its own parameter record.
    static constexpr char EIS_TABLE_JOB_NAME[] = "eis_table";
    static constexpr char EIS_MULTISINE_GENERATE_JOB_NAME[] = "eis_multisine";
    static constexpr char EIS_MULTISINE_TABLE_JOB_NAME[] = "eis_multisine_table";
    static constexpr char GEIS_VA_GENERATE_JOB_NAME[] = "geis_va";
    static constexpr char GEIS_VA_TABLE_JOB_NAME[] = "geis_va_table";

    // calibration and service (U+1F6E0 U+FE0F "/" prefix)
    static constexpr char CALIBRATE_JOB_NAME[] = "calibrate";
    // The prefixed service types are left out of the parameter factory and have xmlParameterForm
    // None, so their job information carries no parameters.
    static constexpr char GET_CALIBRATION_DATA_JOB_NAME[] =
        "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_calibration_data";
    static constexpr char SET_CALIBRATION_DATA_JOB_NAME[] =
        "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/set_calibration_data";
    static constexpr char GET_MESH_JSON_FILE_JOB_NAME[] = "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_mesh_json_file";
    static constexpr char SET_MESH_JSON_FILE_JOB_NAME[] = "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/set_mesh_json_file";
    static constexpr char GET_FILTER_USAGE_MATRIX_JOB_NAME[] =
        "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_filter_usage_matrix";

    // device commands
    static constexpr char SWITCH_OFF_JOB_NAME[] = "switch_off";
    // Unlike switch_off, switch_all_off is not in RegisteredJobTypes, so the parameters of its job
    // information are not rebuilt.
    static constexpr char SWITCH_ALL_OFF_JOB_NAME[] = "switch_all_off";
    static constexpr char SWITCH_ON_JOB_NAME[] = "switch_on";
    static constexpr char SWITCH_ON_QUICK_JOB_NAME[] = "switch_on_quick";
    static constexpr char SET_BIAS_JOB_NAME[] = "set_bias";
    static constexpr char SET_CABLE_OPTIONS_JOB_NAME[] = "set_cable_options";
    // These three are registered with the parameter factory, yet their xmlParameterForm is None,
    // so their XML builder gives an empty pointer.
    static constexpr char SET_ACTIVE_CURRENT_RANGES_JOB_NAME[] = "set_active_current_ranges";
    static constexpr char SET_VOLTAGE_RANGE_JOB_NAME[] = "set_voltage_range";
    static constexpr char SET_ACTIVE_GAINS_JOB_NAME[] = "set_active_gains";
    static constexpr char SLEEP_JOB_NAME[] = "sleep";
    static constexpr char BEEP_JOB_NAME[] = "beep";
    static constexpr char SET_LED_COLOR_JOB_NAME[] = "set_led_color";
    // The two date-time constants end in _NAME without _JOB, and code that names them must use
    // these exact spellings.
    static constexpr char GET_DATETIME_NAME[] = "get_date_time";
    static constexpr char SET_DATETIME_NAME[] = "set_date_time";
    // Registered with the factory too, and its XML parameter form is None as well.
    static constexpr char SET_FIRMWARE_UPDATE_JOB_NAME[] = "set_firmware_update";
    static constexpr char REBOOT_JOB_NAME[] = "reboot";
    static constexpr char REENUMERATE_HARDWARE_JOB_NAME[] = "reenumerate_hardware";
    static constexpr char INITIALIZE_RTC_JOB_NAME[] = "initialize_rtc";
    static constexpr char SET_HARDWARE_PROPERTY_JOB_NAME[] = "set_hardware_property";
    static constexpr char GET_HARDWARE_PROPERTY_JOB_NAME[] = "get_hardware_property";
    static constexpr char SET_HARDWARE_SETTINGS_JOB_NAME[] = "set_hardware_settings";
    static constexpr char GET_HARDWARE_SETTINGS_JOB_NAME[] = "get_hardware_settings";
    static constexpr char GET_HARDWARE_INFO_JOB_NAME[] = "get_hardware_info";
    static constexpr char GET_ADC_STATE_JOB_NAME[] = "get_adc_state";
    static constexpr char GET_POTENTIOSTAT_STATE_JOB_NAME[] = "get_potentiostat_state";
    static constexpr char MEASURE_INTEGRAL_JOB_NAME[] = "measure_integral";
};
