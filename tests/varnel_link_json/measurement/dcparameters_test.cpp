/*
 * Checks the parameter records of the twelve DC jobs in their JSON and XML forms. Typed tests fill
 * every public member by its type and send the record through JSON and through XML, expecting it
 * back unchanged, with each double's sign kept. Plain tests fix the JSON key order and value
 * kinds, the text written for doubles, counts and value lists, and the lenient XML reader that
 * finds children by name. They also fix the error codes the JSON reader raises, in wire order.
 * filledRecord and jsonErrorOf serve every test; the remaining helpers come from the shared
 * header.
 */
#include "measurementtesthelpers.h"

#include <boost/describe/members.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/mp11/algorithm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace measurement_test;

namespace {

// Values that break naive number text: a non-terminating binary fraction, negative zero, the subnormal
// edge, a large integer-valued double, the infinities.
template <class P> P filledRecord(bool finiteOnly) {
    // The last two entries are the infinities, which the cycle below can leave out.
    static const std::vector<double> tricky{0.1,
                                            -0.0,
                                            1e-300,
                                            1.2345678901234568e17,
                                            2.5,
                                            -3.0,
                                            1e-05,
                                            std::numeric_limits<double>::infinity(),
                                            -std::numeric_limits<double>::infinity()};
    // finiteOnly cuts the cycle to the first seven values. The index i counts every member, not
    // only doubles, so a double in member position 9 gets tricky[9 % 7], which is 1e-300.
    const std::size_t count = finiteOnly ? tricky.size() - 2 : tricky.size();
    P record{};
    std::size_t i = 0;
    using Members = boost::describe::describe_members<P, boost::describe::mod_public>;
    // Boost.Describe lists the public members in declaration order, and each one is filled
    // according to its type. Members of any other type keep their value-initialised state.
    boost::mp11::mp_for_each<Members>([&](auto member) {
        auto& field = record.*member.pointer;
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, double>)
            field = tricky[i % count];
        else if constexpr (std::is_same_v<Field, bool>)
            field = i % 2 == 0;
        else if constexpr (std::is_same_v<Field, std::uint64_t>)
            field = std::numeric_limits<std::uint64_t>::max();
        else if constexpr (std::is_same_v<Field, std::string>)
            field = "res-0a1B-77";
        else if constexpr (std::is_same_v<Field, std::vector<double>>)
            field = {0.1, -1.0, 1e-300, 3.0};
        ++i;
    });
    return record;
}

// Runs the read and returns the error code of any boost::system::system_error it throws. A read
// that does not throw returns a default-constructed error.
boost::json::error jsonErrorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const boost::system::system_error& e) {
        // The integer code is cast straight to boost::json::error, so the thrown code is taken to
        // belong to the JSON category.
        return static_cast<boost::json::error>(e.code().value());
    }
    return {};
}

} // namespace

// An empty fixture; the type parameter alone carries the job.
template <class Job> class DcParameterForms : public ::testing::Test {};
using DcJobs = ::testing::Types<OcvJob, CvJob, RampJob, AcCvJob, FastCyclingJob, PogaJob, SteadyStairsJob,
                                DpvJob, NpvJob, SwvJob, WaveJob, WaveFileJob>;
TYPED_TEST_SUITE(DcParameterForms, DcJobs);

// Infinities are left out here, and the round trip goes through real JSON text and its parse.
TYPED_TEST(DcParameterForms, JsonRoundTripThroughTheWire) {
    using P = typename TypeParam::Parameters;
    const P record = filledRecord<P>(true);
    const TypeParam job(record);
    const boost::json::value wire = boost::json::parse(boost::json::serialize(job.getParameterObject()));
    EXPECT_EQ(readParameterRecord<P>(wire), record);
}

// EXPECT_EQ counts -0.0 equal to 0.0, so the sign of every double is compared on its own to catch
// a lost minus on zero.
TYPED_TEST(DcParameterForms, XmlRoundTripKeepsEveryDoubleBitForBit) {
    using P = typename TypeParam::Parameters;
    const P record = filledRecord<P>(false);
    const P back = xmlRoundTrip<TypeParam>(record);
    EXPECT_EQ(back, record);
    using Members = boost::describe::describe_members<P, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.*member.pointer)>, double>) {
            EXPECT_EQ(std::signbit(back.*member.pointer), std::signbit(record.*member.pointer))
                << member.name;
        }
    });
}

// An empty parameters element must give exactly the value-initialised record.
TYPED_TEST(DcParameterForms, EmptyParametersElementReadsTheRecordDefaults) {
    using P = typename TypeParam::Parameters;
    EXPECT_EQ(readXml<TypeParam>("<parameters/>"), P{});
}

// For each DC technique, the JSON keys must come in wire order. The values must be of the expected
// kind: bools for the three flags, an unsigned integer for repetitions, an array for values, a
// string for resource_id, and a double for everything else.
TEST(DcParameterForms, JsonMembersComeInWireOrderWithTheirKinds) {
    struct Row {
        boost::json::object object;
        std::vector<std::string> keys;
    };
    const std::vector<Row> rows{
        {OcvJob(OcvParameters{}).getParameterObject(), {"duration", "output_data_rate"}},
        {CvJob(CvParameters{}).getParameterObject(),
         {"start_value", "first_vertex", "second_vertex", "end_value", "scan_rate", "output_data_rate",
          "num_cycles", "autorange", "current_range", "turn_limit_check", "upper_turn_boundary",
          "lower_turn_boundary", "step_height", "ir_drop"}},
        {RampJob(RampParameters{}).getParameterObject(),
         {"output_data_rate", "current_range", "start_value", "end_value", "scan_rate", "step_height",
          "autorange"}},
        {AcCvJob(AcCvParameters{}).getParameterObject(),
         {"start_value", "first_vertex", "second_vertex", "end_value", "scan_rate", "output_data_rate",
          "num_cycles", "autorange", "current_range", "turn_limit_check", "upper_turn_boundary",
          "lower_turn_boundary", "step_height", "ac_amplitude", "ac_frequency"}},
        {FastCyclingJob(FastCyclingParameters{}).getParameterObject(),
         {"first_step", "second_step", "end_value", "step_time", "output_data_rate", "num_cycles",
          "autorange", "current_range", "turn_limit_check", "upper_turn_boundary", "lower_turn_boundary"}},
        {PogaJob(PogaParameters{}).getParameterObject(),
         {"bias", "duration", "output_data_rate", "autorange", "current_range"}},
        {SteadyStairsJob(SteadyStairsParameters{}).getParameterObject(),
         {"start_value", "end_value", "step_time", "step_height", "hold_time", "stability_tolerance",
          "output_data_rate", "autorange", "current_range"}},
        {DpvJob(DpvParameters{}).getParameterObject(),
         {"output_data_rate", "current_range", "start_value", "step_value", "pulse_value", "invert_pulse",
          "end_value", "step_time", "pulse_time"}},
        {NpvJob(NpvParameters{}).getParameterObject(),
         {"output_data_rate", "current_range", "base_value", "start_value", "step_value", "end_value",
          "step_time", "pulse_time"}},
        {SwvJob(SwvParameters{}).getParameterObject(),
         {"output_data_rate", "current_range", "start_value", "step_value", "amplitude", "end_value",
          "period"}},
        {WaveJob(WaveParameters{}).getParameterObject(),
         {"output_data_rate", "value_rate", "repetitions", "current_range", "values", "bias"}},
        {WaveFileJob(WaveFileParameters{}).getParameterObject(),
         {"output_data_rate", "value_rate", "repetitions", "current_range", "resource_id", "bias"}},
    };
    const std::set<std::string> flags{"autorange", "turn_limit_check", "invert_pulse"};
    for (const Row& row : rows) {
        EXPECT_EQ(keysOf(row.object), row.keys);
        for (const auto& member : row.object) {
            const std::string key = member.key();
            if (flags.contains(key))
                EXPECT_TRUE(member.value().is_bool()) << key;
            else if (key == "repetitions")
                EXPECT_TRUE(member.value().is_uint64()) << key;
            else if (key == "values")
                EXPECT_TRUE(member.value().is_array()) << key;
            else if (key == "resource_id")
                EXPECT_TRUE(member.value().is_string()) << key;
            else
                EXPECT_TRUE(member.value().is_double()) << key; // whole numbers too
        }
    }
}

// The same cyclic voltammetry record is written to JSON and to XML. Integer-valued doubles such as
// 25 are written without a fraction, and bools as true or false.
TEST(DcParameterForms, CyclicVoltammetryExampleInBothForms) {
    CvParameters p{0.0, 1.0, -1.0, 0.0, 0.1, 25.0, 2.5, true, 0.01, false, 0.01, -0.01, 0.0, 0.0};
    const boost::json::object json = CvJob(p).getParameterObject();
    EXPECT_EQ(json.at("num_cycles").as_double(), 2.5);
    EXPECT_EQ(json.at("output_data_rate").as_double(), 25.0);
    EXPECT_EQ(json.at("autorange").as_bool(), true);

    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* e = writeXml(ParameterObjectOf<CvJob>(p), doc);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->Name(), "parameters");
    const std::vector<std::pair<const char*, const char*>> texts{{"start_value", "0"},
                                                                 {"first_vertex", "1"},
                                                                 {"second_vertex", "-1"},
                                                                 {"end_value", "0"},
                                                                 {"scan_rate", "0.1"},
                                                                 {"output_data_rate", "25"},
                                                                 {"num_cycles", "2.5"},
                                                                 {"autorange", "true"},
                                                                 {"current_range", "0.01"},
                                                                 {"turn_limit_check", "false"},
                                                                 {"upper_turn_boundary", "0.01"},
                                                                 {"lower_turn_boundary", "-0.01"},
                                                                 {"step_height", "0"},
                                                                 {"ir_drop", "0"}};
    std::vector<std::string> order;
    for (const auto& [name, text] : texts) {
        order.emplace_back(name);
        EXPECT_EQ(childText(e, name), text) << name;
    }
    EXPECT_EQ(childNames(e), order);
}

// The duration text is the shortest form that reads back to the same double. It switches to
// exponent form below 0.001 and at 100000. NaN and the infinities are written as nan, inf and
// -inf.
TEST(DcParameterForms, DoubleTextIsTheShortestRoundTripForm) {
    const std::vector<std::pair<double, std::string>> cases{
        {25.0, "25"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {-1.0, "-1"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {10000.0, "10000"},
        {100000.0, "1e+05"},
        {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const auto& [value, text] : cases) {
        tinyxml2::XMLDocument doc;
        const tinyxml2::XMLElement* e = writeXml(ParameterObjectOf<OcvJob>(OcvParameters{value, 1.0}), doc);
        EXPECT_EQ(childText(e, "duration"), text);
    }
    // NaN never equals itself, so the round trip is checked with isnan.
    EXPECT_TRUE(std::isnan(xmlRoundTrip<OcvJob>(OcvParameters{std::nan(""), 1.0}).duration));
}

// XML children follow the same wire order as the JSON keys.
TEST(DcParameterForms, XmlChildrenComeInWireOrder) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(
        childNames(writeXml(ParameterObjectOf<RampJob>(RampParameters{0, 1, 0.1, 0, 10, true, 0.1}), doc)),
        (Names{"output_data_rate", "current_range", "start_value", "end_value", "scan_rate", "step_height",
               "autorange"}));
    EXPECT_EQ(childNames(writeXml(ParameterObjectOf<DpvJob>(DpvParameters{}), doc)),
              (Names{"output_data_rate", "current_range", "start_value", "step_value", "pulse_value",
                     "invert_pulse", "end_value", "step_time", "pulse_time"}));
}

TEST(DcParameterForms, XmlReaderFindsChildrenByNameOnly) {
    // another order, a foreign child in between, a duplicate (the first counts), one child missing
    const PogaParameters p = readXml<PogaJob>(
        "<parameters><current_range>0.1</current_range><comment>x</comment><autorange>True</autorange>"
        "<bias>-1</bias><bias>9</bias><duration>5</duration></parameters>");
    // The capitalised "True" is read as true, the first bias wins, and the missing
    // output_data_rate stays zero.
    EXPECT_EQ(p, (PogaParameters{-1.0, 5.0, 0.0, true, 0.1}));

    // unreadable text leaves the value-initialised field; bools also take whole numbers
    const DpvParameters d = readXml<DpvJob>(
        "<parameters><step_time>abc</step_time><pulse_time>12abc</pulse_time><invert_pulse>7</invert_pulse>"
        "<end_value/></parameters>");
    EXPECT_EQ(d.step_time, 0.0);
    // The leading number of "12abc" is taken and the rest ignored, whereas "abc" gives nothing.
    EXPECT_EQ(d.pulse_time, 12.0);
    // Any nonzero whole number reads as true.
    EXPECT_TRUE(d.invert_pulse);
    EXPECT_EQ(d.end_value, 0.0);
    // "yes" is not taken as true.
    EXPECT_FALSE(readXml<DpvJob>("<parameters><invert_pulse>yes</invert_pulse></parameters>").invert_pulse);
}

// The JSON reader stops at the first member that fails in wire order. Its boost::json error code
// names the cause: a missing key, a wrong kind, or a count that is not exact.
TEST(DcParameterForms, JsonReaderFailuresFollowTheWireOrder) {
    using boost::json::error;
    using boost::json::parse;
    const auto fail = [](auto read) {
        return jsonErrorOf(read);
    };
    // "duration" comes first, so its absence decides before the wrong kind of the second
    EXPECT_EQ(fail([] { readParameterRecord<OcvParameters>(parse(R"({"output_data_rate":10})")); }),
              error::size_mismatch);
    // ramp reads output_data_rate first: its wrong kind wins over the missing autorange
    EXPECT_EQ(fail([] { readParameterRecord<RampParameters>(parse(R"({"output_data_rate":true})")); }),
              error::not_number);
    const boost::json::object cv = CvJob(CvParameters{}).getParameterObject();
    boost::json::object badFlag = cv;
    // An integer in a flag is refused with not_bool rather than converted.
    badFlag["autorange"] = 1;
    EXPECT_EQ(fail([&] { readParameterRecord<CvParameters>(badFlag); }), error::not_bool);
    // a cyclic voltammetry object lacks what the AC variant needs
    EXPECT_EQ(fail([&] { readParameterRecord<AcCvParameters>(cv); }), error::size_mismatch);
    boost::json::object badRepetitions = WaveJob(WaveParameters{}).getParameterObject();
    badRepetitions["repetitions"] = 1.5;
    // A count of 1.5 has a fraction, so it is refused with not_exact.
    EXPECT_EQ(fail([&] { readParameterRecord<WaveParameters>(badRepetitions); }), error::not_exact);
    boost::json::object badResource = WaveFileJob(WaveFileParameters{}).getParameterObject();
    badResource["resource_id"] = 5;
    // A number where resource_id expects text is refused with not_string.
    EXPECT_EQ(fail([&] { readParameterRecord<WaveFileParameters>(badResource); }), error::not_string);
}

// An integer is accepted where a double is expected. A key the record does not have is ignored on
// reading and is not written back.
TEST(DcParameterForms, JsonReaderTakesIntegersAndIgnoresForeignKeys) {
    boost::json::object stairs = SteadyStairsJob(SteadyStairsParameters{}).getParameterObject();
    stairs["step_time"] = 2;
    stairs["ir_drop"] = 0.5;
    const SteadyStairsParameters s = readParameterRecord<SteadyStairsParameters>(stairs);
    EXPECT_EQ(s.step_time, 2.0);
    EXPECT_FALSE(SteadyStairsJob(s).getParameterObject().contains("ir_drop"));

    boost::json::object waveFile = WaveFileJob(WaveFileParameters{}).getParameterObject();
    waveFile["repetitions"] = 2.0;
    // A double with no fraction is accepted as a count.
    EXPECT_EQ(readParameterRecord<WaveFileParameters>(waveFile).repetitions, 2u);
}

// The default wave record already has one repetition, an empty value array and a zero bias.
TEST(WaveParameters, DefaultRecordSendsOneRepetitionAndAnEmptyList) {
    const boost::json::object json = WaveJob(WaveParameters{}).getParameterObject();
    EXPECT_EQ(json.at("repetitions").as_uint64(), 1u);
    EXPECT_TRUE(json.at("values").as_array().empty());
    EXPECT_EQ(json.at("bias").as_double(), 0.0);
}

// In XML, bias comes before the value list, and the list is one CDATA text joined by semicolons.
// Here value_rate and the list items are written with seventeen significant digits, so 0.1 becomes
// 0.10000000000000001.
TEST(WaveParameters, XmlFormHasItsOwnOrderNumberTextAndValueList) {
    WaveParameters p;
    p.output_data_rate = 1000.0;
    p.value_rate = 0.1;
    p.repetitions = 3;
    p.current_range = 0.01;
    p.values = {0.0, 0.5, 1.0, -0.5, 0.1};
    p.bias = 0.0;
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* e = writeXml(ParameterObjectOf<WaveJob>(p), doc);
    EXPECT_EQ(childNames(e),
              (Names{"output_data_rate", "value_rate", "repetitions", "current_range", "bias", "value"}));
    EXPECT_EQ(childText(e, "output_data_rate"), "1000");
    EXPECT_EQ(childText(e, "value_rate"), "0.10000000000000001");
    EXPECT_EQ(childText(e, "repetitions"), "3");
    const tinyxml2::XMLText* list = e->FirstChildElement("value")->FirstChild()->ToText();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->CData());
    EXPECT_STREQ(list->Value(), "0;0.5;1;-0.5;0.10000000000000001");

    EXPECT_EQ(xmlRoundTrip<WaveJob>(p), p);
}

// A one-item list has no separator, and an empty list still writes an empty CDATA section. Both
// read back unchanged.
TEST(WaveParameters, XmlValueListEdges) {
    WaveParameters one;
    one.values = {-1.0};
    EXPECT_NE(printXml<WaveJob>(one).find("<![CDATA[-1]]>"), std::string::npos);
    EXPECT_EQ(xmlRoundTrip<WaveJob>(one).values, one.values);

    WaveParameters none;
    none.repetitions = 0;
    EXPECT_NE(printXml<WaveJob>(none).find("<![CDATA[]]>"), std::string::npos);
    EXPECT_EQ(xmlRoundTrip<WaveJob>(none), none);

    // an unreadable item drops the list rather than shifting the wave
    const WaveParameters broken =
        readXml<WaveJob>("<parameters><bias>0.5</bias><value><![CDATA[1;x;3]]></value></parameters>");
    // A single unreadable item empties the whole list, while the other fields are still read.
    EXPECT_TRUE(broken.values.empty());
    EXPECT_EQ(broken.bias, 0.5);
    // repetitions is absent, so it keeps the record default of 1.
    EXPECT_EQ(broken.repetitions, 1u);
}

// A missing repetitions keeps the default of 1, but unreadable or empty text gives 0. A missing
// resource_id is the empty string.
TEST(WaveFileParameters, XmlDefaultsAndBrokenCount) {
    const WaveFileParameters missing =
        readXml<WaveFileJob>("<parameters><value_rate>10</value_rate></parameters>");
    EXPECT_EQ(missing.repetitions, 1u);
    EXPECT_EQ(missing.bias, 0.0);
    EXPECT_EQ(missing.resource_id, "");
    EXPECT_EQ(missing.value_rate, 10.0);
    EXPECT_EQ(readXml<WaveFileJob>("<parameters><repetitions>abc</repetitions></parameters>").repetitions,
              0u);
    EXPECT_EQ(readXml<WaveFileJob>("<parameters><repetitions/></parameters>").repetitions, 0u);

    WaveFileParameters p;
    p.value_rate = 0.0000001;
    p.output_data_rate = 1000.0;
    p.resource_id = "3f2a-wave-01";
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* e = writeXml(ParameterObjectOf<WaveFileJob>(p), doc);
    // A value_rate below 0.001 is written in exponent form, as the OCV duration is.
    EXPECT_EQ(childText(e, "value_rate"), "1e-07");
    EXPECT_EQ(childText(e, "output_data_rate"), "1000");
    EXPECT_EQ(childText(e, "repetitions"), "1");
    EXPECT_EQ(childText(e, "resource_id"), "3f2a-wave-01");
}
