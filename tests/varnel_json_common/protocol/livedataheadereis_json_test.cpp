/*
 * Tests the impedance-spectroscopy header and its impedance, path and potentiostat element headers
 * in both directions of JSON conversion. A complete sample header is read, then altered one key at
 * a time: a top-level key that is missing or mistyped gives an empty header, while a bad entry
 * deep inside throws. The writer is checked for key order, fixed measurement type texts and
 * dropped meta urns. Equality is checked to ignore names, polynomials, measurement type and the
 * header's own columns.
 */
#include "json_common/protocol/livedataheadereis_json.h"

#include "varnel_json_common/json_test_util.h"

#include <gtest/gtest.h>

namespace {

// A complete header as the workstation announces it.
constexpr const char* EIS_HEADER = R"({
  "measurement_type": "Impedance", "measurement_type_short": "X",
  "meta": {"dimensions": ["frequency", "periods"], "units": ["Hz", ""], "urns": ["urn:m", "urn:p"]},
  "impedances": [{"paths": {"numerator": "MAIN:1:U", "denominator": "MAIN:1:I"},
                  "dimensions": ["real", "imag"], "units": ["Ohm", "Ohm"]}],
  "paths": [{"name": "U", "uri": "MAIN:1:U", "dimensions": ["real"], "units": ["V"], "polynomial": [0.5, 2]}],
  "async_paths": [{"uri": "AUX:1"}],
  "potentiostats": [{"uri": "POT:1", "potentiostatic_polynomial": [1.0, 3.0], "dimensions": [], "units": []}]
})";

using Columns = std::vector<ColumnHeader>;

template <typename T> T read(std::string_view text) {
    return boost::json::value_to<T>(json(text));
}

// Wraps the edited object in a value so it passes through the same conversion as parsed text.
LiveDataHeaderEis readEis(const boost::json::object& object) {
    return boost::json::value_to<LiveDataHeaderEis>(boost::json::value(object));
}

} // namespace

TEST(ImpedanceDataHeader, DerivesItsNameFromTheLocators) {
    // Without an explicit name, the name joins numerator and denominator with '/' and turns colons
    // into dots. An empty side stays empty, as "/X.1" shows, and an explicit name is kept as
    // given, colons included.
    EXPECT_EQ(ImpedanceDataHeader("MAIN:1:U", "MAIN:1:I", {}, "").getImpedanceName(), "MAIN.1.U/MAIN.1.I");
    EXPECT_EQ(ImpedanceDataHeader("", "X:1", {}, "").getImpedanceName(), "/X.1");
    EXPECT_EQ(ImpedanceDataHeader("", "", {}, "").getImpedanceName(), "");
    EXPECT_EQ(ImpedanceDataHeader("a:b", "c", {}, "my:name").getImpedanceName(), "my:name");
    // The URI joins the raw locators, so its colons stay.
    EXPECT_EQ(ImpedanceDataHeader("MAIN:1:U", "MAIN:1:I", {}, "").getUri(), "MAIN:1:U/MAIN:1:I");
}

TEST(ImpedanceDataHeader, EqualityComparesTheLocatorsOnly) {
    // Only numerator and denominator count for equality; columns and name do not.
    EXPECT_EQ(ImpedanceDataHeader("a", "b", {{"x", "y"}}, "n1"), ImpedanceDataHeader("a", "b", {}, "n2"));
    EXPECT_NE(ImpedanceDataHeader("a", "b", {}, ""), ImpedanceDataHeader("a", "c", {}, ""));
}

TEST(LiveDataHeaderEisJson, ReadsACompleteHeader) {
    const auto header = read<LiveDataHeaderEis>(EIS_HEADER);
    EXPECT_EQ(header.getMeasurementType(), "Impedance");
    EXPECT_EQ(header.getMeta(), (Columns{{"frequency", "Hz", "urn:m"}, {"periods", "", "urn:p"}}));
    ASSERT_EQ(header.getImpedances().size(), 1u);
    EXPECT_EQ(header.getImpedances()[0].getImpedanceName(), "MAIN.1.U/MAIN.1.I");
    EXPECT_EQ(header.getImpedances()[0].getColumns(), (Columns{{"real", "Ohm"}, {"imag", "Ohm"}}));
    ASSERT_EQ(header.getPaths().size(), 1u);
    EXPECT_EQ(header.getPaths()[0].getName(), "U");
    EXPECT_EQ(header.getPaths()[0].getPolynomial(), (UserPolynomial{0.5, 2.0}));
    ASSERT_EQ(header.getAsyncPaths().size(), 1u);
    // The async path has no "name" or polynomial, so it reads as "unnamed" with the default
    // polynomial.
    EXPECT_EQ(header.getAsyncPaths()[0].getName(), "unnamed");
    EXPECT_EQ(header.getAsyncPaths()[0].getPolynomial(), UserPolynomial());
    ASSERT_EQ(header.getPotentiostats().size(), 1u);
    // The potentiostat's polynomial comes from the key "potentiostatic_polynomial".
    EXPECT_EQ(header.getPotentiostats()[0].getPolynomial(), (UserPolynomial{1.0, 3.0}));
}

TEST(LiveDataHeaderEisJson, AnyMissingOrMistypedTopLevelKeyGivesAnEmptyHeader) {
    for (const char* key : {"measurement_type", "measurement_type_short", "meta", "impedances", "paths",
                            "async_paths", "potentiostats"}) {
        // The sample is parsed again on each pass, so each check removes exactly one key.
        auto object = json(EIS_HEADER).as_object();
        object.erase(key);
        const auto missing = readEis(object);
        EXPECT_EQ(missing, LiveDataHeaderEis{}) << key;
        EXPECT_TRUE(missing.getMeasurementType().empty()) << key;
        EXPECT_TRUE(missing.getMeta().empty()) << key;
        // Replacing the key with a number must also give an empty header, not a partial one.
        object[key] = 5;
        EXPECT_TRUE(readEis(object).getImpedances().empty()) << key;
    }
    EXPECT_TRUE(read<LiveDataHeaderEis>("[]").getPaths().empty());
}

TEST(LiveDataHeaderEisJson, BadEntriesDeepInsideThrow) {
    auto object = json(EIS_HEADER).as_object();
    // Unlike top-level problems, a text inside a polynomial throws not_number, and numbers in an
    // impedance's units throw not_string.
    object["paths"].as_array()[0].as_object()["polynomial"] = json(R"([1, "x"])");
    EXPECT_EQ(thrownJsonError([&] { (void)readEis(object); }), boost::json::error::not_number);
    object = json(EIS_HEADER).as_object();
    object["impedances"].as_array()[0].as_object()["units"] = json("[1, 2]");
    EXPECT_EQ(thrownJsonError([&] { (void)readEis(object); }), boost::json::error::not_string);
}

TEST(LiveDataHeaderEisJson, WriterUsesFixedTypesAndDropsMetaUrns) {
    const auto header = read<LiveDataHeaderEis>(EIS_HEADER);
    // The writer uses its own measurement type texts whatever was read, writes "meta" last and
    // leaves out its urns. The read-back value still equals the original, even though the urns are
    // gone.
    const auto written = boost::json::value_from(header);
    EXPECT_EQ(keysOf(written.as_object()),
              (std::vector<std::string>{"measurement_type", "measurement_type_short", "impedances", "paths",
                                        "async_paths", "potentiostats", "meta"}));
    EXPECT_EQ(written.at("measurement_type"), "Electrochemical Impedance Spectroscopy");
    EXPECT_EQ(written.at("measurement_type_short"), "EIS");
    EXPECT_FALSE(written.at("meta").as_object().contains("urns"));

    const auto back = boost::json::value_to<LiveDataHeaderEis>(written);
    EXPECT_EQ(back, header);
    EXPECT_EQ(back.getMeta(), (Columns{{"frequency", "Hz"}, {"periods", ""}}));
    EXPECT_EQ(back.getPaths()[0].getPolynomial(), header.getPaths()[0].getPolynomial());
    EXPECT_EQ(back.getPotentiostats()[0].getPolynomial(), header.getPotentiostats()[0].getPolynomial());
    EXPECT_EQ(back.getImpedances()[0].getImpedanceName(), header.getImpedances()[0].getImpedanceName());
}

TEST(ElementHeaderJson, WritersUseTheirKeyOrder) {
    PathDataHeader path;
    path.uri = "u";
    path.name = "n";
    path.columns = {{"d", "V", "urn:x"}};
    // A path is written without urns, and a potentiostat without a name.
    EXPECT_EQ(keysOf(boost::json::value_from(path).as_object()),
              (std::vector<std::string>{"name", "dimensions", "polynomial", "units", "uri"}));
    EXPECT_FALSE(boost::json::value_from(path).as_object().contains("urns"));
    PotentiostatDataHeader potentiostat;
    EXPECT_EQ(keysOf(boost::json::value_from(potentiostat).as_object()),
              (std::vector<std::string>{"dimensions", "polynomial", "units", "uri"}));
    EXPECT_EQ(keysOf(boost::json::value_from(ImpedanceDataHeader("a", "b", {}, "")).as_object()),
              (std::vector<std::string>{"paths", "impedance_name", "dimensions", "units"}));
}

TEST(ElementHeaderJson, ReadersDefaultWhatIsMissing) {
    const auto impedance =
        read<ImpedanceDataHeader>(R"({"paths": {"numerator": "A:1"}, "dimensions": ["x"], "units": ["y"]})");
    EXPECT_EQ(impedance.getNumerator(), "");
    EXPECT_EQ(impedance.getDenominator(), "");
    EXPECT_EQ(impedance.getImpedanceName(), "");
    EXPECT_EQ(impedance.getColumns().size(), 1u);
    // "paths" given as text is not split; only the explicit name is taken.
    const auto named = read<ImpedanceDataHeader>(R"({"paths": "A/B", "impedance_name": "z"})");
    EXPECT_EQ(named.getImpedanceName(), "z");

    const auto not_object = read<PathDataHeader>("3");
    EXPECT_EQ(not_object.getName(), "");
    EXPECT_EQ(not_object.getPolynomial(), UserPolynomial());
    EXPECT_EQ(read<PathDataHeader>(R"({"name": ""})").getName(), "");
    // An empty name text stays empty, while a name that is not text reads as "unnamed".
    EXPECT_EQ(read<PathDataHeader>(R"({"name": 4})").getName(), "unnamed");

    // "polynomial" wins over the legacy key even when the polynomial reader then falls back.
    const auto both =
        read<PotentiostatDataHeader>(R"({"polynomial": "none", "potentiostatic_polynomial": [5.0]})");
    EXPECT_EQ(both.getPolynomial(), UserPolynomial());
    // A potentiostat read from non-object input has an empty URI.
    EXPECT_EQ(read<PotentiostatDataHeader>("[]").getUri(), "");
}

TEST(HeaderEquality, PathsAndPotentiostatsCompareUriAndColumns) {
    PathDataHeader a;
    a.uri = "u";
    a.name = "one";
    a.columns = {{"d", "V"}};
    // The copy differs only in name and polynomial, which equality ignores; adding a column makes
    // them unequal.
    PathDataHeader b = a;
    b.name = "two";
    b.polynomial = UserPolynomial{1.0, 2.0};
    EXPECT_EQ(a, b);
    b.columns.push_back({"e", "A"});
    EXPECT_NE(a, b);

    LiveDataHeaderEis left;
    left.paths = {a};
    // The copy differs in measurement type and columns, which equality ignores; adding a
    // potentiostat makes them unequal.
    LiveDataHeaderEis right = left;
    right.measurement_type = "other";
    right.columns = {{"frequency", "Hz"}};
    EXPECT_EQ(left, right);
    PotentiostatDataHeader potentiostat;
    potentiostat.uri = "p";
    right.potentiostats = {potentiostat};
    EXPECT_NE(left, right);
}
