/*
 * Tests the JSON writer and reader of WorkstationInfo and ImpedanceConfiguration through
 * boost::json value_from and value_to. The writer emits every member in a fixed key order,
 * including empty ones, and writes mode as its enumerator name. The reader is lenient: input that
 * is not an object gives the default record. Any member that is absent, of the wrong JSON type or
 * out of range keeps its default, and nothing throws. Text is cut at an embedded NUL. keysOf and
 * json come from the shared test utility.
 */
#include "json_common/configuration/device/workstation_info_json.h"
#include "json_common/configuration/impedance_configuration_json.h"

#include "varnel_json_common/json_test_util.h"

#include <gtest/gtest.h>

// Only four members are set, yet all nine keys are written. protocol_version must be written as an
// unsigned integer. Reading back must give an equal record, and the mode read back must keep the
// stored number 1000.
TEST(WorkstationInfoJson, WriterUsesDeclaredKeyOrderAndModeText) {
    WorkstationInfo info;
    info.protocol_version = 12;
    info.serial_number = "SN-0001";
    info.system_name = "bench";
    info.mode = WorkstationModeEnum::EMULATION;
    const auto written_value = boost::json::value_from(info);
    const auto& written = written_value.as_object();
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"protocol_version", "serial_number", "model_name", "firmware_version",
                                        "firmware_build_id", "cpu_card_uuid", "system_mac", "system_name",
                                        "mode"}));
    EXPECT_TRUE(written.at("protocol_version").is_uint64());
    EXPECT_EQ(written.at("mode"), "EMULATION");
    EXPECT_EQ(boost::json::value_to<WorkstationInfo>(written_value), info);
    EXPECT_EQ(static_cast<int>(boost::json::value_to<WorkstationInfo>(written_value).mode), 1000);
}

// A mode of 7 matches no enumerator name, so the writer emits the number 7 instead of text.
TEST(WorkstationInfoJson, ModeOutsideTheEnumerationIsWrittenAsItsNumber) {
    WorkstationInfo info;
    info.mode = static_cast<WorkstationModeEnum>(7);
    EXPECT_EQ(boost::json::value_from(info).at("mode"), json("7"));
}

// Scalars, null, arrays and strings at the top level all give WorkstationInfo{} instead of an
// error.
TEST(WorkstationInfoJson, NonObjectsGiveTheDefault) {
    for (const char* text : {"42", "null", "[1,2]", R"("x")"}) {
        EXPECT_EQ(boost::json::value_to<WorkstationInfo>(json(text)), WorkstationInfo{}) << text;
    }
}

// An integral double such as 12.0 is accepted, while fractions, negatives, zero, strings, booleans
// and null all leave 0. 9223372036854775807 is accepted, but 9223372036854775808, which is 2^63,
// is refused even though the field is uint64, so the largest value read is the int64 maximum.
// 1e300 is refused as out of range.
TEST(WorkstationInfoJson, ProtocolVersionIsTakenOnlyWhenExactAndPositive) {
    const std::pair<const char*, uint64_t> cases[] = {{"12", 12},
                                                      {"12.0", 12},
                                                      {"12.5", 0},
                                                      {"-3", 0},
                                                      {"0", 0},
                                                      {R"("12")", 0},
                                                      {"true", 0},
                                                      {"null", 0},
                                                      {"9223372036854775808", 0},
                                                      {"9223372036854775807", 9223372036854775807u},
                                                      {"1e300", 0}};
    for (const auto& [text, expected] : cases) {
        // The raw case text is spliced straight after the key, so each value has whatever JSON
        // type the parser gives that text.
        const auto source = json(std::string(R"({"protocol_version":)") + text + "}");
        const auto info = boost::json::value_to<WorkstationInfo>(source);
        EXPECT_EQ(info.protocol_version, expected) << text;
    }
}

TEST(WorkstationInfoJson, ModeAndTextsFallBackToDefaults) {
    const auto read = [](const char* text) {
        return boost::json::value_to<WorkstationInfo>(json(text));
    };
    EXPECT_EQ(read(R"({"mode":"RECOVERY"})").mode, WorkstationModeEnum::RECOVERY);
    EXPECT_EQ(read(R"({"mode":"recovery"})").mode, WorkstationModeEnum::NORMAL);
    EXPECT_EQ(read(R"({"mode":1})").mode, WorkstationModeEnum::NORMAL);

    const auto info =
        read(R"({"serial_number":5,"model_name":true,"firmware_version":"1.2\u0000junk","other":1})");
    EXPECT_EQ(info.serial_number, "");
    EXPECT_EQ(info.model_name, "");
    EXPECT_EQ(info.firmware_version, "1.2");
}

// All three keys are written in order, even the empty impedance_name, and the record reads back
// equal. An array gives the default record. In the partial object, numerator is cut at the NUL to
// "a", the numeric denominator becomes "", and the missing impedance_name stays "".
TEST(ImpedanceConfigurationJson, RoundTripsAndDefaultsWhatIsMissing) {
    const ImpedanceConfiguration configuration{"MAIN:1:U", "MAIN:1:I", ""};
    const auto written_value = boost::json::value_from(configuration);
    const auto& written = written_value.as_object();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"numerator", "denominator", "impedance_name"}));
    EXPECT_EQ(boost::json::value_to<ImpedanceConfiguration>(written_value), configuration);

    EXPECT_EQ(boost::json::value_to<ImpedanceConfiguration>(json("[]")), ImpedanceConfiguration{});
    const auto partial = json(R"({"numerator":"a\u0000b","denominator":3})");
    EXPECT_EQ(boost::json::value_to<ImpedanceConfiguration>(partial), (ImpedanceConfiguration{"a", "", ""}));
}
