/*
 * Tests the JSON readers and writers of the EIS and GEIS job parameter records, which cover
 * generated and table frequency ranges, the multisine variants, and the optional drift correction
 * and multisine flags. Writers nest the range members under "frequency_range" with a "type" tag in
 * a fixed key order. They write counts as unsigned integers and non-finite doubles as null.
 * Readers return the default-constructed record when a required member is missing or has the wrong
 * JSON type. They throw a boost.json system_error for inexact counts, for input that is not an
 * object and for faulty table rows. Optional members are taken only in their exact form.
 */
#include "json_common/job_parameters/eismultisineparametersgenerate_json.h"
#include "json_common/job_parameters/eismultisinetable_json.h"
#include "json_common/job_parameters/eisparametersfrequencytable_json.h"
#include "json_common/job_parameters/eisparametersgenerate_json.h"
#include "json_common/job_parameters/geis_vaparametersfrequencytable_json.h"
#include "json_common/job_parameters/geis_vaparametersgenerate_json.h"

#include "varnel_json_common/json_test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const EisParametersGenerate GENERATE{0.1, 0.5, 100000.0, 1000.0, 10,   5,
                                     0.2, 2,   0.3,      3,      0.01, DriftCorrection::OFF};
// The second row has zero pre_duration and pre_waves, so round trips also cover zero values inside
// rows.
const std::vector<EisParametersFrequencyTableEntry> SPECTRUM{{1000.0, 0.01, 0.1, 1, 0.2, 2},
                                                             {10.0, 0.02, 0.0, 0, 1.0, 4}};

// max_frequency is written as the integer 100000 and start_frequency as 1000.0, so the reader must
// accept both integer and floating forms for doubles.
const char* const GENERATE_TEXT = R"({"bias": 0.1, "frequency_range": {"type": "generate",
    "min_frequency": 0.5, "max_frequency": 100000, "start_frequency": 1000.0, "points_per_decade_upper": 10,
    "points_per_decade_lower": 5, "pre_duration": 0.2, "pre_waves": 2, "meas_duration": 0.3, "meas_waves": 3,
    "amplitude": 0.01}, "drift_correction": "OFF"})";

template <typename T> T read(const boost::json::value& value) {
    return boost::json::value_to<T>(value);
}

// Serialising and parsing again makes sure the written text is valid JSON and reads back as written.
template <typename T> T roundTrip(const T& record) {
    return read<T>(reparse(boost::json::value_from(record)));
}

// Parses a fresh copy of GENERATE_TEXT and sets or replaces one key inside frequency_range,
// leaving every other member valid. The effect seen in a test therefore comes from that one
// member.
boost::json::value generateWith(std::string_view key, const boost::json::value& member) {
    auto value = json(GENERATE_TEXT);
    value.at("frequency_range").as_object()[key] = member;
    return value;
}

} // namespace

// Default-constructed records and records whose optional last member is nullopt must round-trip as
// well, so omitting an absent optional member must not break reading.
TEST(ImpedanceParametersJson, EveryRecordRoundTrips) {
    EXPECT_EQ(roundTrip(GENERATE), GENERATE);
    EXPECT_EQ(roundTrip(EisParametersGenerate{}), EisParametersGenerate{});
    const EisParametersFrequencyTable table{-0.2, SPECTRUM, DriftCorrection::DC_ONLY};
    EXPECT_EQ(roundTrip(table), table);
    const EisMultisineParametersGenerate multisine{0.0, 0.1, 1e5, 100.0, 10, 5, 0.0,   1,           0.05,
                                                   0.0, 2,   1,   3,     2,  1, false, std::nullopt};
    EXPECT_EQ(roundTrip(multisine), multisine);
    const EisMultiSineTable multisine_table{
        0.0, 1.0, 1, 2.0, 4, 0.05, 0.25, {{1, 1.0}, {3, 0.5}}, true, DriftCorrection::FULL};
    EXPECT_EQ(roundTrip(multisine_table), multisine_table);
    const GeisVaParametersGenerate geis{0.001, 1.0, 1e4, 100.0, 8,    4,    0.1,
                                        1,     0.2, 2,   0.001, 1e-6, 1e-3, DriftCorrection::OFF};
    EXPECT_EQ(roundTrip(geis), geis);
    const GeisVaParametersFrequencyTable geis_table{0.001, 1e-6, 1e-3, SPECTRUM, std::nullopt};
    EXPECT_EQ(roundTrip(geis_table), geis_table);
}

// The writers have different orders: the multisine generate range puts amplitude before
// meas_duration, unlike the plain generate range. GEIS inserts the two current amplitude limits
// between bias and frequency_range, and a table range is tagged "table". A nullopt
// drift_correction is left out entirely.
TEST(ImpedanceParametersJson, WrittenFormsHaveTheirKeyOrder) {
    using Keys = std::vector<std::string>;
    const auto generate = boost::json::value_from(GENERATE);
    EXPECT_EQ(keysOf(generate.as_object()), (Keys{"bias", "frequency_range", "drift_correction"}));
    const Keys generate_range{"type",
                              "min_frequency",
                              "max_frequency",
                              "start_frequency",
                              "points_per_decade_upper",
                              "points_per_decade_lower",
                              "pre_duration",
                              "pre_waves",
                              "meas_duration",
                              "meas_waves",
                              "amplitude"};
    EXPECT_EQ(keysOf(generate.at("frequency_range").as_object()), generate_range);
    EXPECT_EQ(generate.at("frequency_range").at("type"), "generate");
    EXPECT_TRUE(generate.at("frequency_range").at("pre_waves").is_uint64());
    EXPECT_TRUE(generate.at("frequency_range").at("max_frequency").is_double());

    EisParametersGenerate no_drift = GENERATE;
    no_drift.drift_correction.reset();
    EXPECT_FALSE(boost::json::value_from(no_drift).as_object().contains("drift_correction"));

    GeisVaParametersGenerate geis;
    geis.drift_correction = DriftCorrection::DC_ONLY;
    const auto geis_written = boost::json::value_from(geis);
    EXPECT_EQ(keysOf(geis_written.as_object()),
              (Keys{"bias", "minimum_current_amplitude", "maximum_current_amplitude", "frequency_range",
                    "drift_correction"}));
    EXPECT_EQ(keysOf(geis_written.at("frequency_range").as_object()), generate_range);

    EisMultisineParametersGenerate multisine;
    multisine.multisine_wave_in_result = false;
    const auto multisine_written = boost::json::value_from(multisine);
    EXPECT_EQ(keysOf(multisine_written.as_object()),
              (Keys{"bias", "frequency_range", "multisine_wave_in_result"}));
    EXPECT_EQ(keysOf(multisine_written.at("frequency_range").as_object()),
              (Keys{"type", "min_frequency", "max_frequency", "start_frequency", "points_per_decade_upper",
                    "points_per_decade_lower", "pre_duration", "pre_waves", "amplitude", "meas_duration",
                    "meas_waves", "multisine_pre_waves", "multisine_meas_waves", "multisine_decades",
                    "multisine_starting_harmonic"}));
    EXPECT_EQ(multisine_written.at("multisine_wave_in_result"), false);

    EisMultiSineTable one_harmonic;
    one_harmonic.harmonics = {{3, 0.5}};
    const auto multisine_table = boost::json::value_from(one_harmonic);
    EXPECT_EQ(keysOf(multisine_table.at("frequency_range").as_object()),
              (Keys{"type", "fundamental_frequency", "pre_duration", "pre_waves", "meas_duration",
                    "meas_waves", "amplitude", "harmonics"}));
    EXPECT_EQ(keysOf(multisine_table.at("frequency_range").at("harmonics").at(0).as_object()),
              (Keys{"harmonic", "weight"}));

    const auto table = boost::json::value_from(GeisVaParametersFrequencyTable{0, 0, 0, SPECTRUM, {}});
    EXPECT_EQ(keysOf(table.as_object()),
              (Keys{"bias", "minimum_current_amplitude", "maximum_current_amplitude", "frequency_range"}));
    EXPECT_EQ(table.at("frequency_range").at("type"), "table");
    EXPECT_EQ(keysOf(table.at("frequency_range").at("spectrum").at(0).as_object()),
              (Keys{"frequency", "amplitude", "pre_duration", "pre_waves", "meas_duration", "meas_waves"}));
}

// pre_waves 1.0 is read as the count 1, and the integer bias 0 is read as 0.0.
TEST(ImpedanceParametersJson, ReadsIntegersAsFloatsAndIntegralFloatsAsCounts) {
    auto value = generateWith("pre_waves", json("1.0"));
    value.as_object()["bias"] = 0;
    const auto p = read<EisParametersGenerate>(value);
    EXPECT_EQ(p.pre_waves, 1u);
    EXPECT_EQ(p.bias, 0.0);
    EXPECT_EQ(p.max_frequency, 100000.0);
    EXPECT_EQ(p.drift_correction, DriftCorrection::OFF);
}

// A single bad required member resets the whole record, including a valid drift_correction, and
// does not throw. The reader never checks "type", so a generated range tagged "table" is still
// read. A spectrum given as an object, or a multisine range without amplitude, also gives the
// default record.
TEST(ImpedanceParametersJson, MissingOrMistypedRequiredMemberGivesTheZeroRecord) {
    const auto zero = [](const boost::json::value& value) {
        return read<EisParametersGenerate>(value);
    };
    auto missing = json(GENERATE_TEXT);
    missing.at("frequency_range").as_object().erase("amplitude");
    EXPECT_EQ(zero(missing), EisParametersGenerate{}); // the drift correction goes with it
    EXPECT_EQ(zero(generateWith("pre_waves", json(R"("1")"))), EisParametersGenerate{});
    auto no_bias = json(GENERATE_TEXT);
    no_bias.as_object().erase("bias");
    EXPECT_EQ(zero(no_bias), EisParametersGenerate{});
    auto range_array = json(GENERATE_TEXT);
    range_array.as_object()["frequency_range"] = boost::json::array{};
    EXPECT_EQ(zero(range_array), EisParametersGenerate{});

    // "type" is never looked at: a table range lacks the generated members, a generated one is read as is.
    const auto table_range = json(R"({"bias": 1, "frequency_range": {"type": "table", "spectrum": []}})");
    EXPECT_EQ(zero(table_range), EisParametersGenerate{});
    EXPECT_EQ(zero(generateWith("type", "table")).amplitude, 0.01);

    auto geis = json(GENERATE_TEXT);
    geis.as_object()["minimum_current_amplitude"] = 1e-6;
    EXPECT_EQ(read<GeisVaParametersGenerate>(geis), GeisVaParametersGenerate{}); // maximum missing
    geis.as_object()["maximum_current_amplitude"] = 1e-3;
    EXPECT_EQ(read<GeisVaParametersGenerate>(geis).maximum_current_amplitude, 1e-3);

    EXPECT_EQ(read<EisParametersFrequencyTable>(json(R"({"bias": 1, "frequency_range": {"spectrum": {}}})")),
              EisParametersFrequencyTable{});
    EXPECT_EQ(read<EisMultiSineTable>(json(R"({"bias": 1, "multisine_wave_in_result": true,
        "frequency_range": {"fundamental_frequency": 1, "pre_duration": 1, "pre_waves": 1, "meas_duration": 1,
        "meas_waves": 1, "harmonics": []}})")),
              EisMultiSineTable{});
}

// Unlike a mistyped member, a number that cannot be an exact count throws not_exact instead of
// giving the default. A top level that is not an object throws not_object for every record kind.
TEST(ImpedanceParametersJson, InexactCountsAndNonObjectsThrow) {
    for (const char* bad : {"1.5", "-1", "1e20", "18446744073709551616.0"}) {
        const auto source = generateWith("pre_waves", json(bad));
        EXPECT_EQ(thrownJsonError([&] { (void)read<EisParametersGenerate>(source); }),
                  boost::json::error::not_exact)
            << bad;
    }
    EXPECT_EQ(thrownJsonError([] { (void)read<EisParametersGenerate>(json("[]")); }),
              boost::json::error::not_object);
    EXPECT_EQ(thrownJsonError([] { (void)read<EisMultiSineTable>(json("null")); }),
              boost::json::error::not_object);
    EXPECT_EQ(thrownJsonError([] { (void)read<GeisVaParametersFrequencyTable>(json("1")); }),
              boost::json::error::not_object);
}

// An empty spectrum is valid. Rows ignore extra keys and accept 4.0 as a count. Faulty rows throw
// rather than fall back: a missing meas_waves gives size_mismatch, a non-object row gives
// not_object, a string frequency gives not_number, and 6.5 waves gives not_exact. A harmonic of
// 3.5 likewise gives not_exact.
TEST(ImpedanceParametersJson, TableRows) {
    const auto table = [](const char* spectrum) {
        const std::string prefix = R"({"bias": 2, "frequency_range": {"type": "table", "spectrum": )";
        return read<EisParametersFrequencyTable>(json(prefix + spectrum + "}}"));
    };
    const auto empty = table("[]");
    EXPECT_EQ(empty.bias, 2.0);
    EXPECT_TRUE(empty.spectrum.empty());

    const auto extra = table(R"([{"frequency": 1, "amplitude": 2, "pre_duration": 3, "pre_waves": 4.0,
        "meas_duration": 5, "meas_waves": 6, "comment": "ignored"}])");
    EXPECT_EQ(extra.spectrum, (std::vector<EisParametersFrequencyTableEntry>{{1.0, 2.0, 3.0, 4, 5.0, 6}}));

    const std::pair<const char*, boost::json::error> bad_rows[] = {
        {R"([{"frequency": 1, "amplitude": 2, "pre_duration": 3, "pre_waves": 4, "meas_duration": 5}])",
         boost::json::error::size_mismatch},
        {"[1]", boost::json::error::not_object},
        {R"([{"frequency": "1", "amplitude": 2, "pre_duration": 3, "pre_waves": 4, "meas_duration": 5,
             "meas_waves": 6}])",
         boost::json::error::not_number},
        {R"([{"frequency": 1, "amplitude": 2, "pre_duration": 3, "pre_waves": 4, "meas_duration": 5,
             "meas_waves": 6.5}])",
         boost::json::error::not_exact},
    };
    for (const auto& [rows, expected] : bad_rows) {
        EXPECT_EQ(thrownJsonError([&] { (void)table(rows); }), expected) << rows;
    }

    const auto harmonics = [](const char* rows) {
        const std::string prefix = R"({"bias": 0, "frequency_range": {"fundamental_frequency": 1,
            "pre_duration": 0, "pre_waves": 0, "meas_duration": 0, "meas_waves": 0, "amplitude": 0,
            "harmonics": )";
        return read<EisMultiSineTable>(json(prefix + rows + "}}"));
    };
    EXPECT_EQ(harmonics(R"([{"harmonic": 3, "weight": 1}])").harmonics,
              (std::vector<EisMultiSineTableEntry>{{3, 1.0}}));
    EXPECT_EQ(thrownJsonError([&] { (void)harmonics(R"([{"harmonic": 3.5, "weight": 1.0}])"); }),
              boost::json::error::not_exact);
}

// Drift correction is read only from an exact uppercase name. Lowercase, numbers and an absent key
// all give nullopt. The string "false" is not taken as a bool for multisine_wave_in_result, so the
// flag stays nullopt and the writer then leaves it out.
TEST(ImpedanceParametersJson, OptionalMembersReadOnlyFromTheirExactForm) {
    const auto drift = [](const boost::json::value& member) {
        return readOptionalDriftCorrection(boost::json::object{{"drift_correction", member}});
    };
    EXPECT_EQ(drift("DC_ONLY"), DriftCorrection::DC_ONLY);
    EXPECT_EQ(drift("FULL"), DriftCorrection::FULL);
    EXPECT_EQ(drift("dc_only"), std::nullopt);
    EXPECT_EQ(drift(1), std::nullopt);
    EXPECT_EQ(readOptionalDriftCorrection({}), std::nullopt);

    const char* const multisine = R"({"bias": 0, "frequency_range": {"fundamental_frequency": 1,
        "pre_duration": 0, "pre_waves": 0, "meas_duration": 0, "meas_waves": 0, "amplitude": 0,
        "harmonics": []},
        "multisine_wave_in_result": %s})";
    const auto with = [&](const char* member) {
        std::string text(multisine);
        // Replaces the %s placeholder with the raw member text, so each call tests exactly the
        // JSON form passed in.
        text.replace(text.find("%s"), 2, member);
        return read<EisMultiSineTable>(json(text));
    };
    EXPECT_EQ(with("false").multisine_wave_in_result, false);
    EXPECT_EQ(with(R"("false")").multisine_wave_in_result, std::nullopt);
    const auto unset = boost::json::value_from(with(R"("false")"));
    EXPECT_FALSE(unset.as_object().contains("multisine_wave_in_result"));
}

// Writing replaces the existing key in place, so the size stays 2. The unknown value 7 is written
// as "FULL". nullopt leaves the earlier value untouched rather than removing the key.
TEST(ImpedanceParametersJson, DriftCorrectionWriterReplacesAndClampsUnknownValues) {
    boost::json::object object{{"drift_correction", "OFF"}, {"x", 1}};
    writeOptionalDriftCorrection(object, static_cast<DriftCorrection>(7));
    EXPECT_EQ(object.at("drift_correction"), "FULL");
    EXPECT_EQ(object.size(), 2u);
    writeOptionalDriftCorrection(object, std::nullopt);
    EXPECT_EQ(object.at("drift_correction"), "FULL");
}

// NaN and infinity become null. The null bias is then a mistyped required member, which gives the
// default record when read back. In rows, only the -infinity frequency becomes null while the
// other members keep their values and types. Because rows are strict, reading that table back
// throws not_number instead of defaulting.
TEST(ImpedanceParametersJson, NonFiniteValuesAreNeverWrittenAsNumbers) {
    EisParametersGenerate p = GENERATE;
    p.bias = std::numeric_limits<double>::quiet_NaN();
    p.amplitude = std::numeric_limits<double>::infinity();
    const auto reparsed = reparse(boost::json::value_from(p));
    EXPECT_TRUE(reparsed.at("bias").is_null());
    EXPECT_TRUE(reparsed.at("frequency_range").at("amplitude").is_null());
    // Such a record cannot pass for a valid one when read back.
    EXPECT_EQ(read<EisParametersGenerate>(reparsed), EisParametersGenerate{});

    // Table rows as well, while their counts stay unsigned integers.
    auto rows = SPECTRUM;
    rows[1].frequency = -std::numeric_limits<double>::infinity();
    const auto table = boost::json::value_from(EisParametersFrequencyTable{0.0, rows, std::nullopt});
    const auto& row = table.at("frequency_range").at("spectrum").at(1);
    EXPECT_TRUE(row.at("frequency").is_null());
    EXPECT_EQ(row.at("amplitude"), 0.02);
    EXPECT_TRUE(row.at("meas_waves").is_uint64());
    EXPECT_EQ(thrownJsonError([&] { (void)read<EisParametersFrequencyTable>(reparse(table)); }),
              boost::json::error::not_number);
}
