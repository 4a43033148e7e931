#pragma once

// The job classes whose parameters the job parameter factory rebuilds, in registration order. The other
// job types (calibrate, get_date_time, set_date_time, initialize_rtc, reboot, reenumerate_hardware,
// switch_all_off, get_hardware_info, get_hardware_property, get_hardware_settings and the service jobs)
// are deliberately absent: their job information carries no parameter object.

#include "varnel_link_json/jobs/ac/jobs/eisjob.h"
#include "varnel_link_json/jobs/ac/jobs/eismultisinejob.h"
#include "varnel_link_json/jobs/ac/jobs/geisvajob.h"
#include "varnel_link_json/jobs/control/jobs/beep/beepjob.h"
#include "varnel_link_json/jobs/control/jobs/get_adc_state/get_adc_statejob.h"
#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"
#include "varnel_link_json/jobs/control/jobs/measure_integral/measure_integraljob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_current_ranges/set_active_current_rangesjob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_gains/set_active_gainsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_bias/set_biasjob.h"
#include "varnel_link_json/jobs/control/jobs/set_cable_options/set_cable_optionsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_firmware_update/set_firmware_updatejob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_property/set_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_led_color/set_led_colorjob.h"
#include "varnel_link_json/jobs/control/jobs/set_voltage_range/set_voltage_rangejob.h"
#include "varnel_link_json/jobs/control/jobs/sleep/sleepjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_off/switch_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on_quick/switch_on_quickjob.h"
#include "varnel_link_json/jobs/dc/jobs/accvjob.h"
#include "varnel_link_json/jobs/dc/jobs/cvjob.h"
#include "varnel_link_json/jobs/dc/jobs/dpvjob.h"
#include "varnel_link_json/jobs/dc/jobs/fastcyclingjob.h"
#include "varnel_link_json/jobs/dc/jobs/npvjob.h"
#include "varnel_link_json/jobs/dc/jobs/ocvjob.h"
#include "varnel_link_json/jobs/dc/jobs/pogajob.h"
#include "varnel_link_json/jobs/dc/jobs/rampjob.h"
#include "varnel_link_json/jobs/dc/jobs/steadystairsjob.h"
#include "varnel_link_json/jobs/dc/jobs/swvjob.h"
#include "varnel_link_json/jobs/dc/jobs/wavefilejob.h"
#include "varnel_link_json/jobs/dc/jobs/wavejob.h"

#include <boost/mp11/list.hpp>

using RegisteredJobTypes = boost::mp11::mp_list<
    AcMeasurementJob<EisParametersGenerate, &JobNames::EIS_GENERATE_JOB_NAME>,
    AcMeasurementJob<EisParametersFrequencyTable, &JobNames::EIS_TABLE_JOB_NAME>,
    AcMeasurementJob<EisMultiSineTable, &JobNames::EIS_MULTISINE_TABLE_JOB_NAME>,
    AcMeasurementJob<EisMultisineParametersGenerate, &JobNames::EIS_MULTISINE_GENERATE_JOB_NAME>,
    AcMeasurementJob<GeisVaParametersGenerate, &JobNames::GEIS_VA_GENERATE_JOB_NAME>,
    AcMeasurementJob<GeisVaParametersFrequencyTable, &JobNames::GEIS_VA_TABLE_JOB_NAME>,
    DcMeasurementJob<AcCvParameters, &JobNames::AC_CV_JOB_NAME>,
    DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>,
    DcMeasurementJob<FastCyclingParameters, &JobNames::FAST_CYCLING_JOB_NAME>,
    DcMeasurementJob<DpvParameters, &JobNames::DPV_JOB_NAME>,
    DcMeasurementJob<NpvParameters, &JobNames::NPV_JOB_NAME>,
    DcMeasurementJob<OcvParameters, &JobNames::OCV_JOB_NAME>,
    DcMeasurementJob<PogaParameters, &JobNames::POGA_JOB_NAME>,
    DcMeasurementJob<RampParameters, &JobNames::RAMP_JOB_NAME>,
    DcMeasurementJob<SteadyStairsParameters, &JobNames::STEADYSTAIRS_JOB_NAME>,
    DcMeasurementJob<SwvParameters, &JobNames::SWV_JOB_NAME>,
    DcMeasurementJob<WaveParameters, &JobNames::WAVE_JOB_NAME>,
    DcMeasurementJob<WaveFileParameters, &JobNames::WAVE_FILE_JOB_NAME>, BeepJob, GetAdcStateJob,
    GetPotentiostatStateJob, MeasureIntegralJob, SetActiveCurrentRangesJob, SetVoltageRangeJob,
    SetActiveGainsJob, SetBiasJob, SetCableOptionsJob, SetFirmwareUpdateJob, SetHardwarePropertyJob,
    SetHardwareSettingsJob, SetLedColorJob, SleepJob, SwitchOffJob, SwitchOnQuickJob, SwitchOnJob>;
