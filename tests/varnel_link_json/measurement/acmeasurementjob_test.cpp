/*
 * Checks the AC (impedance) measurement jobs: the name and type code each technique reports, the
 * constructor forms that attach metadata and live-data callbacks, the refusal of callbacks without
 * a target, and the JSON and XML forms of each parameter record. Each test builds a job, takes its
 * parameter object, and passes it to the shared helpers (keysOf, writeXml, printXml, readXml,
 * xmlRoundTrip, readParameterRecord). Those helpers turn the object into the form under inspection
 * or read it back into a record that is compared with the one given. The fixtures in the anonymous
 * namespace supply filled records, so a field that is dropped, misnamed or misread shows up as an
 * inequality.
 */
#include "measurementtesthelpers.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace measurement_test;

namespace {

// Generate-type EIS record with every field nonzero and drift_correction left unset, so the
// optional key appears only in tests that set it.
EisParametersGenerate eisExample() {
    EisParametersGenerate p;
    p.bias = 0.1;
    p.min_frequency = 1.0;
    p.max_frequency = 100000.0;
    p.start_frequency = 1000.0;
    p.points_per_decade_upper = 10;
    p.points_per_decade_lower = 5;
    p.pre_duration = 0.5;
    p.pre_waves = 2;
    p.meas_duration = 1.0;
    p.meas_waves = 20;
    p.amplitude = 0.01;
    return p;
}

// Two frequency-table rows that differ in every position. The EIS and GEIS table tests both use
// them, so that their ranges can be compared byte for byte.
std::vector<EisParametersFrequencyTableEntry> twoPoints() {
    return {{1000.0, 0.01, 0.5, 2, 1.0, 20}, {0.1, 0.02, 0.25, 1, 0.0, 3}};
}

// Multisine record with a negative bias. It also sets the four multisine-only range fields, which
// the XML layout test expects after amplitude.
EisMultisineParametersGenerate multisineExample() {
    EisMultisineParametersGenerate p;
    p.bias = -0.2;
    p.min_frequency = 0.1;
    p.max_frequency = 10000.0;
    p.start_frequency = 100.0;
    p.points_per_decade_upper = 8;
    p.points_per_decade_lower = 4;
    p.pre_duration = 0.1;
    p.pre_waves = 1;
    p.amplitude = 0.05;
    p.meas_duration = 0.2;
    p.meas_waves = 3;
    p.multisine_pre_waves = 1;
    p.multisine_meas_waves = 2;
    p.multisine_decades = 3;
    p.multisine_starting_harmonic = 2;
    return p;
}

// A callback that has a target but does nothing; the tests use it only to count stored handlers.
void noop(const AcLiveDataMessage&) {}

const MetaData meta{{"cell", "C3"}};

} // namespace

// Names are the exact wire strings. The type code is checked on three of the six techniques, and
// it is 0 for each of them.
TEST(AcMeasurementJob, NameAndTypeOfEveryTechnique) {
    EXPECT_EQ(EisGenerateJob(EisParametersGenerate{}).getName(), "eis");
    EXPECT_EQ(EisTableJob(EisParametersFrequencyTable{}).getName(), "eis_table");
    EXPECT_EQ(EisMultisineGenerateJob(EisMultisineParametersGenerate{}).getName(), "eis_multisine");
    EXPECT_EQ(EisMultisineTableJob(EisMultiSineTable{}).getName(), "eis_multisine_table");
    EXPECT_EQ(GeisVaGenerateJob(GeisVaParametersGenerate{}).getName(), "geis_va");
    EXPECT_EQ(GeisVaTableJob(GeisVaParametersFrequencyTable{}).getName(), "geis_va_table");
    EXPECT_EQ(EisGenerateJob(EisParametersGenerate{}).getType(), 0);
    EXPECT_EQ(EisMultisineTableJob(EisMultiSineTable{}).getType(), 0);
    EXPECT_EQ(GeisVaTableJob(GeisVaParametersFrequencyTable{}).getType(), 0);
}

// A job built from the record alone carries no callbacks, no metadata, no stop conditions and both
// job options false. The later forms add metadata and one callback or a list of them.
TEST(AcMeasurementJob, ConstructorForms) {
    const EisParametersGenerate p = eisExample();

    EisGenerateJob plain(p);
    EXPECT_EQ(plain.getParameters(), p);
    EXPECT_TRUE(plain.getFeatures().getCallbacks().empty());
    EXPECT_TRUE(plain.getMetaData().empty());
    EXPECT_TRUE(plain.getStopConditions().empty());
    EXPECT_FALSE(plain.getJobOptions().bypass_queue);
    EXPECT_FALSE(plain.getJobOptions().discard_result_data);

    EisGenerateJob withMeta(p, meta);
    EXPECT_EQ(withMeta.getMetaData(), meta);

    EisGenerateJob one(p, AcLiveDataCallback{noop});
    EXPECT_EQ(one.getFeatures().getCallbacks().size(), 1u);
    EisGenerateJob oneWithMeta(p, AcLiveDataCallback{noop}, meta);
    EXPECT_EQ(oneWithMeta.getFeatures().getCallbacks().size(), 1u);
    EXPECT_EQ(oneWithMeta.getMetaData(), meta);

    AcLiveDataCallbackList list{noop, noop};
    // An rvalue list is moved into the job, so the caller's list is empty afterwards.
    EisGenerateJob moved(p, std::move(list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(moved.getFeatures().getCallbacks().size(), 2u);
    AcLiveDataCallbackList list2{noop};
    EisGenerateJob movedWithMeta(p, std::move(list2), meta);
    EXPECT_TRUE(list2.empty());
    EXPECT_EQ(movedWithMeta.getMetaData(), meta);

    // The added handler is appended to the one given at construction, which makes two.
    movedWithMeta.addLivedataEventHandler(noop);
    EXPECT_EQ(movedWithMeta.getFeatures().getCallbacks().size(), 2u);
}

// A default-constructed AcLiveDataCallback has no target. It is rejected with invalid_argument
// whether it comes alone, with metadata, in a list after a valid one, or through
// addLivedataEventHandler.
TEST(AcMeasurementJob, CallbackWithoutTargetIsRefused) {
    const EisParametersGenerate p = eisExample();
    EXPECT_THROW(EisGenerateJob(p, AcLiveDataCallback{}), std::invalid_argument);
    EXPECT_THROW(EisGenerateJob(p, AcLiveDataCallback{}, meta), std::invalid_argument);
    EXPECT_THROW(EisGenerateJob(p, AcLiveDataCallbackList{noop, AcLiveDataCallback{}}),
                 std::invalid_argument);
    EisGenerateJob job(p);
    EXPECT_THROW(job.addLivedataEventHandler(AcLiveDataCallback{}), std::invalid_argument);
}

// In JSON, the range fields are nested under frequency_range, with "type" first. Counts such as
// pre_waves are kept as unsigned integers, not doubles.
TEST(ImpedanceParameterForms, JsonObjectIsTheRecordsNestedForm) {
    EisParametersGenerate p = eisExample();
    boost::json::object json = EisGenerateJob(p).getParameterObject();
    EXPECT_EQ(keysOf(json), (Names{"bias", "frequency_range"}));
    const boost::json::object& range = json.at("frequency_range").as_object();
    EXPECT_EQ(keysOf(range), (Names{"type", "min_frequency", "max_frequency", "start_frequency",
                                    "points_per_decade_upper", "points_per_decade_lower", "pre_duration",
                                    "pre_waves", "meas_duration", "meas_waves", "amplitude"}));
    EXPECT_EQ(range.at("type").as_string(), "generate");
    EXPECT_TRUE(range.at("pre_waves").is_uint64());

    // Setting the optional drift_correction appends it after the fixed keys, written as the
    // upper-case enum name.
    p.drift_correction = DriftCorrection::DC_ONLY;
    json = EisGenerateJob(p).getParameterObject();
    EXPECT_EQ(keysOf(json), (Names{"bias", "frequency_range", "drift_correction"}));
    EXPECT_EQ(json.at("drift_correction").as_string(), "DC_ONLY");

    // The GEIS table puts its two current amplitudes between bias and frequency_range, and its
    // spectrum array holds one element per row.
    GeisVaParametersFrequencyTable g{0.001, 1e-6, 1e-3, twoPoints(), std::nullopt};
    json = GeisVaTableJob(g).getParameterObject();
    EXPECT_EQ(keysOf(json),
              (Names{"bias", "minimum_current_amplitude", "maximum_current_amplitude", "frequency_range"}));
    EXPECT_EQ(json.at("frequency_range").at("spectrum").as_array().size(), 2u);

    // Both multisine optionals set gives two extra keys after frequency_range, with
    // multisine_wave_in_result first.
    EisMultisineParametersGenerate m = multisineExample();
    m.multisine_wave_in_result = false;
    m.drift_correction = DriftCorrection::OFF;
    json = EisMultisineGenerateJob(m).getParameterObject();
    EXPECT_EQ(keysOf(json),
              (Names{"bias", "frequency_range", "multisine_wave_in_result", "drift_correction"}));
    EXPECT_EQ(json.at("multisine_wave_in_result").as_bool(), false);
}

// The XML form places the optional members between bias and frequency_range, whereas the JSON form
// puts them last. The range's "type" becomes an attribute instead of a child.
TEST(ImpedanceParameterForms, XmlLayoutOfTheGeneratedRange) {
    EisMultisineParametersGenerate m = multisineExample();
    m.multisine_wave_in_result = false;
    m.drift_correction = DriftCorrection::FULL;
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* e = writeXml(ParameterObjectOf<EisMultisineGenerateJob>(m), doc);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(childNames(e),
              (Names{"bias", "multisine_wave_in_result", "drift_correction", "frequency_range"}));
    EXPECT_EQ(childText(e, "bias"), "-0.20000000000000001"); // seventeen significant digits
    EXPECT_EQ(childText(e, "multisine_wave_in_result"), "false");
    EXPECT_EQ(childText(e, "drift_correction"), "FULL");
    const tinyxml2::XMLElement* range = e->FirstChildElement("frequency_range");
    EXPECT_STREQ(range->Attribute("type"), "generate");
    // amplitude after meas_waves here, although the JSON form has it before meas_duration
    EXPECT_EQ(childNames(range),
              (Names{"min_frequency", "max_frequency", "start_frequency", "points_per_decade_upper",
                     "points_per_decade_lower", "pre_duration", "pre_waves", "meas_duration", "meas_waves",
                     "amplitude", "multisine_pre_waves", "multisine_meas_waves", "multisine_decades",
                     "multisine_starting_harmonic"}));
    // Integer-valued doubles such as 10000 are written with no fraction, while counts are written
    // as plain integers.
    EXPECT_EQ(childText(range, "max_frequency"), "10000");
    EXPECT_EQ(childText(range, "multisine_decades"), "3");

    // A GEIS generate record with its optionals unset has exactly four children: bias, the two
    // current amplitudes, and the range.
    GeisVaParametersGenerate g{};
    g.minimum_current_amplitude = 1e-6;
    EXPECT_EQ(childNames(writeXml(ParameterObjectOf<GeisVaGenerateJob>(g), doc)),
              (Names{"bias", "minimum_current_amplitude", "maximum_current_amplitude", "frequency_range"}));
}

// A table range carries type="table" and one <entry> element per row. Each entry lists its six
// fields in a fixed order that differs from the generate range.
TEST(ImpedanceParameterForms, XmlLayoutOfTables) {
    tinyxml2::XMLDocument doc;
    const EisParametersFrequencyTable t{0.0, twoPoints(), std::nullopt};
    const tinyxml2::XMLElement* e = writeXml(ParameterObjectOf<EisTableJob>(t), doc);
    EXPECT_EQ(childNames(e), (Names{"bias", "frequency_range"}));
    const tinyxml2::XMLElement* range = e->FirstChildElement("frequency_range");
    EXPECT_STREQ(range->Attribute("type"), "table");
    EXPECT_EQ(childNames(range), (Names{"entry", "entry"}));
    EXPECT_EQ(childNames(range->FirstChildElement("entry")),
              (Names{"frequency", "amplitude", "meas_waves", "meas_duration", "pre_waves", "pre_duration"}));

    // a GEIS table and an EIS table with the same rows share their range
    const GeisVaParametersFrequencyTable g{0.0, 0.0, 0.0, twoPoints(), std::nullopt};
    EXPECT_EQ(boost::json::serialize(EisTableJob(t).getParameterObject().at("frequency_range")),
              boost::json::serialize(GeisVaTableJob(g).getParameterObject().at("frequency_range")));
    // Each range element is printed to text, so the comparison covers attributes and child order,
    // not only values.
    tinyxml2::XMLPrinter eisRange, geisRange;
    range->Accept(&eisRange);
    writeXml(ParameterObjectOf<GeisVaTableJob>(g), doc)
        ->FirstChildElement("frequency_range")
        ->Accept(&geisRange);
    EXPECT_STREQ(eisRange.CStr(), geisRange.CStr());

    // A multisine table range first holds the shared wave settings, then one entry per harmonic,
    // each with a harmonic number and a weight.
    EisMultiSineTable ms{};
    ms.fundamental_frequency = 0.5;
    ms.harmonics = {{1, 1.0}, {3, 0.5}};
    const tinyxml2::XMLElement* msRange =
        writeXml(ParameterObjectOf<EisMultisineTableJob>(ms), doc)->FirstChildElement("frequency_range");
    EXPECT_EQ(childNames(msRange), (Names{"fundamental_frequency", "pre_duration", "pre_waves",
                                          "meas_duration", "meas_waves", "amplitude", "entry", "entry"}));
    EXPECT_EQ(childNames(msRange->FirstChildElement("entry")), (Names{"harmonic", "weight"}));

    // no rows: only the attribute, and it reads back as an empty table
    const EisParametersFrequencyTable empty{1.0, {}, std::nullopt};
    EXPECT_NE(printXml<EisTableJob>(empty).find("<frequency_range type=\"table\"/>"), std::string::npos);
    // Reading back the attribute-only range yields a record with an empty spectrum that equals the
    // original.
    EXPECT_EQ(xmlRoundTrip<EisTableJob>(empty), empty);
}

// Every one of the six AC records is written to XML and read back, with the optional members both
// unset and set.
TEST(ImpedanceParameterForms, XmlRoundTripOfEveryRecord) {
    EisParametersGenerate eis = eisExample();
    eis.drift_correction = DriftCorrection::OFF;
    EXPECT_EQ(xmlRoundTrip<EisGenerateJob>(eis), eis);

    const EisParametersFrequencyTable table{0.1, twoPoints(), DriftCorrection::DC_ONLY};
    EXPECT_EQ(xmlRoundTrip<EisTableJob>(table), table);

    EisMultisineParametersGenerate multisine = multisineExample();
    EXPECT_EQ(xmlRoundTrip<EisMultisineGenerateJob>(multisine), multisine);
    multisine.multisine_wave_in_result = true;
    multisine.drift_correction = DriftCorrection::FULL;
    EXPECT_EQ(xmlRoundTrip<EisMultisineGenerateJob>(multisine), multisine);

    const EisMultiSineTable msTable{0.3,   0.1,         4, 0.2, 5, 0.05, 0.5, {{1, 1.0}, {2, 0.1}},
                                    false, std::nullopt};
    EXPECT_EQ(xmlRoundTrip<EisMultisineTableJob>(msTable), msTable);

    GeisVaParametersGenerate geis{};
    geis.bias = 1e-3;
    geis.max_frequency = 1e5;
    // The largest 64-bit count has no exact double, so equality after the round trip shows that
    // counts travel as integer text.
    geis.pre_waves = 18446744073709551615ull;
    geis.minimum_current_amplitude = 1e-9;
    geis.maximum_current_amplitude = 0.1;
    EXPECT_EQ(xmlRoundTrip<GeisVaGenerateJob>(geis), geis);

    const GeisVaParametersFrequencyTable geisTable{-1e-3, 1e-6, 1e-2, twoPoints(), DriftCorrection::OFF};
    EXPECT_EQ(xmlRoundTrip<GeisVaTableJob>(geisTable), geisTable);
}

TEST(ImpedanceParameterForms, XmlReaderIsLenient) {
    // "type" says generate but the rows are read; only the first frequency_range counts
    const EisParametersFrequencyTable t = readXml<EisTableJob>(
        "<parameters><bias>2</bias><drift_correction>full</drift_correction>"
        "<frequency_range type=\"generate\"><entry><frequency>50</frequency></entry>"
        "<entry><pre_waves>x</pre_waves><meas_waves>7</meas_waves></entry></frequency_range>"
        "<frequency_range type=\"table\"><entry/><entry/><entry/></frequency_range></parameters>");
    EXPECT_EQ(t.bias, 2.0);
    // Of the two frequency_range elements, only the first is read. Its rows are taken even though
    // its type attribute says "generate".
    EXPECT_FALSE(t.drift_correction.has_value()); // lower case is no drift correction
    ASSERT_EQ(t.spectrum.size(), 2u);
    // Fields missing from an entry read as zero.
    EXPECT_EQ(t.spectrum[0], (EisParametersFrequencyTableEntry{50.0, 0, 0, 0, 0, 0}));
    // An unreadable pre_waves text gives zero without stopping the rest of the entry from being
    // read.
    EXPECT_EQ(t.spectrum[1].meas_waves, 7u);
    EXPECT_EQ(t.spectrum[1].pre_waves, 0u);

    // a missing range and missing numbers leave a zero record
    EXPECT_EQ(readXml<EisGenerateJob>("<parameters/>"), EisParametersGenerate{});
    // An unreadable bool and an empty drift_correction element both leave their optionals empty. A
    // range without a type attribute is still read by child name.
    const EisMultisineParametersGenerate m = readXml<EisMultisineGenerateJob>(
        "<parameters><multisine_wave_in_result>maybe</multisine_wave_in_result><drift_correction/>"
        "<frequency_range><pre_waves>abc</pre_waves><multisine_decades>4</multisine_decades>"
        "</frequency_range>"
        "</parameters>");
    EXPECT_FALSE(m.multisine_wave_in_result.has_value());
    EXPECT_FALSE(m.drift_correction.has_value());
    EXPECT_EQ(m.pre_waves, 0u);
    EXPECT_EQ(m.multisine_decades, 4u);
    EXPECT_EQ(m.bias, 0.0);
}

// Serialising and parsing hands the reader what a real document would hold. In particular, a
// non-negative integer parsed by Boost.JSON becomes int64, so count fields must accept that kind
// as well.
TEST(ImpedanceParameterForms, JsonRoundTripThroughTheFactoryReader) {
    EisParametersGenerate eis = eisExample();
    eis.drift_correction = DriftCorrection::DC_ONLY;
    const auto wire = [](const AbstractMeasurementJob& job) {
        return boost::json::parse(boost::json::serialize(job.getParameterObject()));
    };
    EXPECT_EQ(readParameterRecord<EisParametersGenerate>(wire(EisGenerateJob(eis))), eis);
    const EisMultiSineTable ms{
        0.3, 0.1, 4, 0.2, 5, 0.05, 0.5, {{1, 1.0}, {2, 0.1}}, true, DriftCorrection::OFF};
    EXPECT_EQ(readParameterRecord<EisMultiSineTable>(wire(EisMultisineTableJob(ms))), ms);
    const GeisVaParametersFrequencyTable g{-1e-3, 1e-6, 1e-2, twoPoints(), std::nullopt};
    EXPECT_EQ(readParameterRecord<GeisVaParametersFrequencyTable>(wire(GeisVaTableJob(g))), g);
}
