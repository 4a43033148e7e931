// What the control jobs send and write: the JSON parameter object of the start request (key order and
// value kinds), the XML parameter element of job information in files, and reading that element back.
#include "controltesthelpers.h"

#include "varnel_link_json/jobs/calibration/jobs/get_filter_usage_matrix/get_filter_usage_matrixjob.h"
#include "varnel_link_json/jobs/control/jobs/beep/beepjob.h"
#include "varnel_link_json/jobs/control/jobs/get_adc_state/get_adc_statejob.h"
#include "varnel_link_json/jobs/control/jobs/get_date_time/get_date_timejob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_info/get_hardware_infojob.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_property/get_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/get_potentiostat_state/get_potentiostat_statejob.h"
#include "varnel_link_json/jobs/control/jobs/initialize_rtc/initialize_rtcjob.h"
#include "varnel_link_json/jobs/control/jobs/measure_integral/measure_integraljob.h"
#include "varnel_link_json/jobs/control/jobs/reboot/rebootjob.h"
#include "varnel_link_json/jobs/control/jobs/reenumerate_hardware/reenumerate_hardwarejob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_current_ranges/set_active_current_rangesjob.h"
#include "varnel_link_json/jobs/control/jobs/set_active_gains/set_active_gainsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_bias/set_biasjob.h"
#include "varnel_link_json/jobs/control/jobs/set_cable_options/set_cable_optionsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_date_time/set_date_timejob.h"
#include "varnel_link_json/jobs/control/jobs/set_firmware_update/set_firmware_updatejob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_property/set_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_led_color/set_led_colorjob.h"
#include "varnel_link_json/jobs/control/jobs/set_voltage_range/set_voltage_rangejob.h"
#include "varnel_link_json/jobs/control/jobs/sleep/sleepjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_all_off/switch_all_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_off/switch_offjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on/switch_onjob.h"
#include "varnel_link_json/jobs/control/jobs/switch_on_quick/switch_on_quickjob.h"

#include <cstring>

using namespace control_test;

namespace {

// Shared switch-on record whose fields are potentiostat, coupling, bias 0.001, voltage range index
// 2 and compliance range index 1, in that order. Both the JSON and the XML expectations below list
// them in this same order.
const SwitchOnParameters GALVANOSTATIC_ON{"MAIN:1:POT", PotentiostatCoupling::GALVANOSTATIC, 0.001, 2, 1};

// Serialises the job's JSON parameter object with Boost.JSON. Doubles therefore come out in
// exponent form, such as 0.001 as 1E-3 and 2.0 as 2E0, while integers stay plain. That is the form
// the expected strings spell out.
std::string json(const AbstractMeasurementJob& job) {
    return boost::json::serialize(job.getParameterObject());
}

// Builds a settings record with one entry in each of its three lists, so every nested object kind
// shows up in the serialised form.
SetHardwareSettingsParameters oneChannelSettings() {
    SetHardwareSettingsParameters settings;
    settings.output_potentiostats.push_back({"MAIN:1:POT", {0.0, 1.0}, {0.5, 2.0}});
    Channel channel{"MAIN:1:POT:U~KVA:1:KVA_U", "voltage", "V", {}};
    // Clearing the coefficients leaves the channel's polynomial empty, whatever the default holds,
    // so the channel serialises with "polynomial":[].
    channel.polynomial.coefficients.clear();
    settings.channels.push_back(channel);
    settings.impedance_configurations.push_back(
        {"MAIN:1:POT:U~KVA:1:KVA_U", "MAIN:1:POT:I~KVA:1:KVA_I", "cell"});
    return settings;
}

} // namespace

// Keys appear in the order the parameter records declare them. Each value keeps its JSON kind:
// integers stay integers and doubles use exponent form. Jobs without parameters send an empty
// object.
TEST(ControlJobForms, ParameterObjectsKeepDeclarationOrderAndKinds) {
    SwitchOnParameters unnamedCoupling = GALVANOSTATIC_ON;
    // A coupling value with no name is sent as its number, 3, instead of a name.
    unnamedCoupling.coupling = static_cast<PotentiostatCoupling>(3);
    // Each case pairs the serialised parameter object with its exact expected text. The quick
    // switch-on is expected to send exactly what the plain switch-on sends. The
    // SetHardwareProperty cases show that the value's JSON kind follows the variant alternative it
    // holds: 3 gives 3, 3.0 gives 3E0, "3" gives a string and false gives false.
    const struct {
        std::string sent;
        std::string expected;
    } cases[] = {
        {json(SwitchOffJob({"MAIN:1:POT"}, {})), R"({"potentiostat":"MAIN:1:POT"})"},
        {json(SwitchAllOffJob()), "{}"},
        {json(SwitchOnJob(GALVANOSTATIC_ON, {})),
         R"({"potentiostat":"MAIN:1:POT","coupling":"GALVANOSTATIC","bias":1E-3,"voltage_range_index":2,)"
         R"("compliance_range_index":1})"},
        {json(SwitchOnQuickJob(
             SwitchOnQuickParameters{"MAIN:1:POT", PotentiostatCoupling::GALVANOSTATIC, 0.001, 2, 1}, {})),
         json(SwitchOnJob(GALVANOSTATIC_ON, {}))},
        {json(SwitchOnJob(unnamedCoupling, {})),
         R"({"potentiostat":"MAIN:1:POT","coupling":3,"bias":1E-3,"voltage_range_index":2,)"
         R"("compliance_range_index":1})"},
        {json(SetBiasJob({"MAIN:1:POT", 0.25}, {})), R"({"potentiostat":"MAIN:1:POT","bias":2.5E-1})"},
        {json(SetCableOptionsJob({"MAIN:1:POT", 105e-12}, {})),
         R"({"potentiostat":"MAIN:1:POT","additional_ce_capacitance":1.05E-10})"},
        {json(SetActiveCurrentRangesJob({"MAIN:1:POT", {}}, {})),
         R"({"potentiostat":"MAIN:1:POT","indexes":[]})"},
        {json(SetVoltageRangeJob({"MAIN:1:POT", 1}, {})), R"({"potentiostat":"MAIN:1:POT","index":1})"},
        {json(SetActiveGainsJob({"KVA:1:KVA_U", {0, 2, 5}}, {})),
         R"({"adc":"KVA:1:KVA_U","indexes":[0,2,5]})"},
        {json(SleepJob({2.0}, {})), R"({"duration":2E0})"},
        {json(BeepJob({1000.0, 0.5}, {})), R"({"frequency":1E3,"duration":5E-1})"},
        {json(SetLedColorJob({255, 128, 0}, {})), R"({"red":255,"green":128,"blue":0})"},
        {json(RebootJob()), "{}"},
        {json(ReenumerateHardwareJob(JobOptions{true, false})), "{}"},
        {json(InitializeRtcJob()), "{}"},
        {json(GetDateTimeJob({}, {})), "{}"},
        {json(SetDateTimeJob({"2025-01-01T00:00:00"}, {}, {})), R"({"datetime":"2025-01-01T00:00:00"})"},
        {json(SetFirmwareUpdateJob({"res-1"}, {}, {})), R"({"resource_id":"res-1"})"},
        {json(SetHardwarePropertyJob({"DXP:1", "DIGITAL_OUT", 3}, {}, {})),
         R"({"uri":"DXP:1","key":"DIGITAL_OUT","value":3})"},
        {json(SetHardwarePropertyJob({"DXP:1", "DIGITAL_OUT", 3.0}, {}, {})),
         R"({"uri":"DXP:1","key":"DIGITAL_OUT","value":3E0})"},
        {json(SetHardwarePropertyJob({"DXP:1", "DIGITAL_OUT", std::string("3")}, {}, {})),
         R"({"uri":"DXP:1","key":"DIGITAL_OUT","value":"3"})"},
        {json(SetHardwarePropertyJob({"DXP:1", "DIGITAL_OUT", false}, {}, {})),
         R"({"uri":"DXP:1","key":"DIGITAL_OUT","value":false})"},
        {json(GetHardwarePropertyJob({"SWX16:1", "MUX_CHANNEL"}, {})),
         R"({"uri":"SWX16:1","key":"MUX_CHANNEL"})"},
        {json(GetAdcStateJob({"KVA:1:KVA_U"}, {})), R"({"adc":"KVA:1:KVA_U"})"},
        {json(GetPotentiostatStateJob({"354531:POT"}, {})), R"({"potentiostat":"354531:POT"})"},
        {json(GetHardwareInfoJob({}, {})), "{}"},
        {json(MeasureIntegralJob({"MAIN:1:POT:U", 0.3}, {})),
         R"({"channel":"MAIN:1:POT:U","duration":3E-1})"},
        {json(GetFilterUsageMatrixJob({""}, {})), R"({"kva4_path":""})"},
        {json(SetHardwareSettingsJob(SetHardwareSettingsParameters{}, {})),
         R"({"output_potentiostats":[],"channels":[],"impedance_configurations":[]})"},
        {json(SetHardwareSettingsJob(oneChannelSettings(), {})),
         R"({"output_potentiostats":[{"uri":"MAIN:1:POT","potentiostatic_polynomial":[0E0,1E0],)"
         R"("galvanostatic_polynomial":[5E-1,2E0]}],"channels":[{"uri":"MAIN:1:POT:U~KVA:1:KVA_U",)"
         R"("dimension":"voltage","unit":"V","polynomial":[]}],"impedance_configurations":[{"numerator":)"
         R"("MAIN:1:POT:U~KVA:1:KVA_U","denominator":"MAIN:1:POT:I~KVA:1:KVA_I","impedance_name":"cell"}]})"},
    };
    // Strings are compared whole, so a change in key order, spacing or number format fails the
    // case.
    for (const auto& c : cases)
        EXPECT_EQ(c.sent, c.expected);
}

TEST(ControlJobForms, JobTypesAndFamilies) {
    // The name reported is the job type sent in the start request.
    EXPECT_EQ(SwitchOnJob(GALVANOSTATIC_ON, {}).getName(), "switch_on");
    // Comparing addresses expects every SwitchOnJob to return one shared name string, whatever its
    // parameters, not a copy held by each instance.
    EXPECT_EQ(&SwitchOnJob(GALVANOSTATIC_ON, {}).getName(), &SwitchOnJob(SwitchOnParameters{}, {}).getName());
    EXPECT_EQ(GetDateTimeJob({}, {}).getName(), "get_date_time");
    // A setting job and a query job both report type 2, so the type value does not separate the
    // two.
    EXPECT_EQ(SetBiasJob({}, {}).getType(), 2);
    EXPECT_EQ(GetHardwareInfoJob({}, {}).getType(), 2);
    // The filter-usage job name carries the service prefix. Its 31 bytes are the 7-byte prefix, a
    // slash and the 23 characters of get_filter_usage_matrix.
    const std::string filterUsage = GetFilterUsageMatrixJob({}, {}).getName();
    EXPECT_EQ(filterUsage.size(), 31u);
    // memcmp with an explicit length checks the raw bytes, since the prefix is multibyte and not
    // plain ASCII.
    EXPECT_EQ(std::memcmp(filterUsage.data(), "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/get_filter_usage_matrix", 31), 0);
    // Both mesh job names are 26 bytes long, which leaves 18 bytes after the 8-byte prefix and
    // slash.
    EXPECT_EQ(std::strlen(JobNames::GET_MESH_JSON_FILE_JOB_NAME), 26u);
    EXPECT_EQ(std::strlen(JobNames::SET_MESH_JSON_FILE_JOB_NAME), 26u);
    // Every service job name listed starts with the same 8 bytes: the 7-byte prefix followed by a
    // slash.
    for (const char* service :
         {JobNames::GET_CALIBRATION_DATA_JOB_NAME, JobNames::SET_CALIBRATION_DATA_JOB_NAME,
          JobNames::GET_MESH_JSON_FILE_JOB_NAME, JobNames::SET_MESH_JSON_FILE_JOB_NAME,
          JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME})
        EXPECT_EQ(std::memcmp(service, "\xF0\x9F\x9B\xA0\xEF\xB8\x8F/", 8), 0) << service;
    // The parameterless job types each have a parameter-object type of their own.
    const std::shared_ptr<MeasurementParameters> reboot = RebootJob::ParameterObject::fromXmlElement(nullptr);
    // Reading from a null element still yields a parameter object.
    EXPECT_NE(recordOf<RebootJob>(reboot), nullptr);
    // recordOf for a different parameterless job gives null, so the two types cannot stand in for
    // each other.
    EXPECT_EQ(recordOf<SwitchAllOffJob>(reboot), nullptr);
}

// The XML element writes numbers in short decimal form, such as 0.001, 1.05e-10 and 1000, unlike
// the JSON exponent form. Parameterless jobs write an empty <parameters/>. Several job kinds have
// no XML form at all.
TEST(ControlJobForms, XmlParameterElementsAndTheirReading) {
    SwitchOnParameters unnamedCoupling = GALVANOSTATIC_ON;
    // An unnamed coupling writes an empty <coupling></coupling> element, and the remaining fields
    // are still written.
    unnamedCoupling.coupling = static_cast<PotentiostatCoupling>(3);
    const struct {
        std::string written;
        const char* expected;
    } cases[] = {
        {printXml(SwitchOffJob::ParameterObject({"MAIN:1:POT"})),
         "<parameters><potentiostat>MAIN:1:POT</potentiostat></parameters>"},
        {printXml(SwitchOnJob::ParameterObject(GALVANOSTATIC_ON)),
         "<parameters><potentiostat>MAIN:1:POT</potentiostat><coupling>GALVANOSTATIC</coupling><bias>0.001</"
         "bias>"
         "<voltage_range_index>2</voltage_range_index><compliance_range_index>1</compliance_range_index>"
         "</parameters>"},
        {printXml(SwitchOnJob::ParameterObject(unnamedCoupling)),
         "<parameters><potentiostat>MAIN:1:POT</potentiostat><coupling></coupling><bias>0.001</bias>"
         "<voltage_range_index>2</voltage_range_index><compliance_range_index>1</compliance_range_index>"
         "</parameters>"},
        {printXml(SwitchAllOffJob::ParameterObject()), "<parameters/>"},
        {printXml(RebootJob::ParameterObject()), "<parameters/>"},
        {printXml(SetCableOptionsJob::ParameterObject({"P", 105e-12})),
         "<parameters><potentiostat>P</potentiostat><additional_ce_capacitance>1.05e-10</"
         "additional_ce_capacitance>"
         "</parameters>"},
        {printXml(BeepJob::ParameterObject({1000.0, 0.5})),
         "<parameters><frequency>1000</frequency><duration>0.5</duration></parameters>"},
        {printXml(SetLedColorJob::ParameterObject({255, 128, 0})),
         "<parameters><red>255</red><green>128</green><blue>0</blue></parameters>"},
        {printXml(SetDateTimeJob::ParameterObject({"2025-01-01T00:00:00"})),
         "<parameters><datetime>2025-01-01T00:00:00</datetime></parameters>"},
        {printXml(SetHardwarePropertyJob::ParameterObject({"DXP:1", "K", 0.5})),
         "<parameters><uri>DXP:1</uri><key>K</key><value>0.5</value></parameters>"},
        {printXml(SetHardwarePropertyJob::ParameterObject({"DXP:1", "K", true})),
         "<parameters><uri>DXP:1</uri><key>K</key><value>true</value></parameters>"},
        {printXml(GetHardwarePropertyJob::ParameterObject({"DXP:1", "K"})),
         "<parameters><uri>DXP:1</uri><key>K</key></parameters>"},
        {printXml(GetAdcStateJob::ParameterObject({"KVA:1:KVA_U"})),
         "<parameters><adc>KVA:1:KVA_U</adc></parameters>"},
        {printXml(MeasureIntegralJob::ParameterObject({"MAIN:1:POT:U", 0.3})),
         "<parameters><channel>MAIN:1:POT:U</channel><duration>0.3</duration></parameters>"},
        // no XML form
        {printXml(SetVoltageRangeJob::ParameterObject({"P", 1})), ""},
        {printXml(SetActiveCurrentRangesJob::ParameterObject({"P", {1}})), ""},
        {printXml(SetActiveGainsJob::ParameterObject({"A", {1}})), ""},
        {printXml(SetFirmwareUpdateJob::ParameterObject({"res-1"})), ""},
        {printXml(GetDateTimeJob::ParameterObject()), ""},
        {printXml(GetHardwareInfoJob::ParameterObject()), ""},
        {printXml(SetHardwareSettingsJob::ParameterObject(oneChannelSettings())), ""},
        {printXml(GetFilterUsageMatrixJob::ParameterObject({"KVA4:1:CH1"})), ""},
    };
    // An empty expected string marks the jobs whose printXml yields nothing.
    for (const auto& c : cases)
        EXPECT_EQ(c.written, c.expected);

    // reading back
    const char* full = "<parameters><potentiostat>MAIN:1:POT</potentiostat><coupling>GALVANOSTATIC</coupling>"
                       "<bias>0.001</bias><voltage_range_index>2</voltage_range_index>"
                       "<compliance_range_index>1</compliance_range_index></parameters>";
    // A complete element reads back into a record equal to the one it was written from.
    EXPECT_EQ(*recordOf<SwitchOnJob>(readXml<SwitchOnJob>(full)), GALVANOSTATIC_ON);
    // Name matching is exact, so "galvanostatic" in lower case and an empty element both leave the
    // default POTENTIOSTATIC. Elements that are absent leave bias and both range indexes at zero.
    for (const char* coupling : {"<coupling>galvanostatic</coupling>", "<coupling/>"}) {
        const std::string text =
            std::string("<parameters><potentiostat>P</potentiostat>") + coupling + "</parameters>";
        const auto read = readXmlRecord<SwitchOnQuickJob>(text.c_str());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, (SwitchOnQuickParameters{"P", PotentiostatCoupling::POTENTIOSTATIC, 0.0, 0, 0}));
    }
    // Unknown child elements are ignored, and a parameterless job still yields its own parameter
    // object.
    EXPECT_NE(recordOf<SwitchAllOffJob>(readXml<SwitchAllOffJob>("<parameters><x>1</x></parameters>")),
              nullptr);
    // Jobs without an XML form return null even for well-formed content.
    EXPECT_EQ(readXml<SetVoltageRangeJob>(
                  "<parameters><potentiostat>P</potentiostat><index>1</index></parameters>"),
              nullptr);
    // GetDateTimeJob likewise reads nothing back from XML.
    EXPECT_EQ(readXml<GetDateTimeJob>("<parameters/>"), nullptr);
    // A missing bias element leaves the bias at 0.0.
    EXPECT_EQ(
        recordOf<SetBiasJob>(readXml<SetBiasJob>("<parameters><potentiostat>P</potentiostat></parameters>"))
            ->bias,
        0.0);
    // The exponent text reads back to exactly the double given by the literal 105e-12, so the
    // values compare equal.
    EXPECT_EQ(recordOf<SetCableOptionsJob>(
                  readXml<SetCableOptionsJob>("<parameters><additional_ce_capacitance>1.05e-10"
                                              "</additional_ce_capacitance></parameters>"))
                  ->additional_ce_capacitance,
              105e-12);
    // A missing duration reads as 0.0.
    EXPECT_EQ(recordOf<SleepJob>(readXml<SleepJob>("<parameters/>"))->duration, 0.0);
    // The date and time text is kept verbatim and not parsed.
    EXPECT_EQ(recordOf<SetDateTimeJob>(
                  readXml<SetDateTimeJob>("<parameters><datetime>2025-01-01T00:00:00</datetime>"
                                          "</parameters>"))
                  ->datetime,
              "2025-01-01T00:00:00");
    // A missing uri reads as the empty string. A missing value reads as the false alternative.
    const auto property = readXmlRecord<SetHardwarePropertyJob>("<parameters><key>K</key></parameters>");
    EXPECT_EQ(*property, (SetHardwarePropertyParameters{"", "K", false}));
    // An empty element gives an empty channel and a zero duration.
    const auto integral = readXmlRecord<MeasureIntegralJob>("<parameters/>");
    EXPECT_EQ(*integral, (MeasureIntegralParameters{"", 0.0}));
}

// A colour component beyond 8 bits in a file is not read as its low 8 bits: the component keeps 0.
TEST(ControlJobForms, LedColourOutOfRangeInXmlKeepsItsDefault) {
    // Hexadecimal text is accepted, so "0x1F" gives 31. "300" is not cut down to 44 and "256" is
    // not cut down to 0: both keep the default of 0. Text that is not a number and negative text
    // keep 0 as well.
    const struct {
        const char* red;
        std::uint8_t expected;
    } cases[] = {{"300", 0}, {"256", 0}, {"255", 255}, {"0x1F", 31}, {"abc", 0}, {"-1", 0}};
    // One rejected component does not discard the others: green is still read as 7, and blue,
    // which is absent, stays 0.
    for (const auto& c : cases) {
        const std::string text =
            std::string("<parameters><red>") + c.red + "</red><green>7</green></parameters>";
        const auto read = readXmlRecord<SetLedColorJob>(text.c_str());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->red, c.expected) << c.red;
        EXPECT_EQ(read->green, 7) << c.red;
        EXPECT_EQ(read->blue, 0) << c.red;
    }
}
