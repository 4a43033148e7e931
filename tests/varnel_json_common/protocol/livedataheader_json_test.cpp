/*
 * Tests reading column lists and live data headers from JSON. A column list comes from the
 * parallel arrays "dimensions" and "units", plus "urns" when that key holds an array. Shapes that
 * do not fit give an empty result, while a non-text entry in a used position throws not_string.
 * ColumnHeader ordering and the header's round trip with its key order are also checked.
 */
#include "json_common/protocol/livedataheader_json.h"

#include "varnel_json_common/json_test_util.h"

#include <gtest/gtest.h>

namespace {

using Columns = std::vector<ColumnHeader>;

Columns readColumns(std::string_view text) {
    // Converts the parsed text to a column list. Any not_string error is passed to the caller.
    return boost::json::value_to<std::vector<ColumnHeader>>(json(text));
}

} // namespace

// The column count is the length of the shortest array. Dimensions 3 and units 2 give 2 columns,
// and an urns array of length 1 cuts that to 1.
TEST(ColumnListJson, ShortestArrayDecidesTheColumnCount) {
    EXPECT_EQ(readColumns(R"({"dimensions":["t","U","I"],"units":["s","V"]})"),
              (Columns{{"t", "s"}, {"U", "V"}}));
    EXPECT_EQ(readColumns(R"({"dimensions":["t","U","I"],"units":["s","V"],"urns":["urn:a"]})"),
              (Columns{{"t", "s", "urn:a"}}));
    // Urns that are no array are ignored, not an error.
    EXPECT_EQ(readColumns(R"({"dimensions":["t","U"],"units":["s","V"],"urns":3})"),
              (Columns{{"t", "s"}, {"U", "V"}}));
    // Elements beyond the used count are not looked at.
    EXPECT_EQ(readColumns(R"({"dimensions":["t",5],"units":["s"]})"), (Columns{{"t", "s"}}));
}

// A missing or non-array "dimensions" or "units", or input that is not an object, yields no
// columns.
TEST(ColumnListJson, WrongShapesGiveAnEmptyList) {
    for (const char* text : {R"({"dimensions":["t"]})", R"({"units":["s"]})",
                             R"({"dimensions":"t","units":["s"]})", R"([["t"],["s"]])", R"("t")", "null"}) {
        EXPECT_TRUE(readColumns(text).empty()) << text;
    }
}

// Unlike the earlier case of ["t",5] with one unit, two units put the 5 in a used position, so
// reading it throws.
TEST(ColumnListJson, NonTextEntryThrows) {
    for (const char* text :
         {R"({"dimensions":["t",5],"units":["s","V"]})", R"({"dimensions":["t"],"units":[null]})",
          R"({"dimensions":["t"],"units":["s"],"urns":[false]})"}) {
        EXPECT_EQ(thrownJsonError([&] { (void)readColumns(text); }), boost::json::error::not_string) << text;
    }
}

TEST(ColumnListJson, TextsEndAtTheirFirstNul) {
    // Dimensions and urns are cut at their first NUL, just as units are.
    EXPECT_EQ(readColumns(R"({"dimensions":["t\u0000x"],"units":["s"],"urns":["u\u0000"]})"),
              (Columns{{"t", "s", "u"}}));
}

TEST(ColumnHeader, OrdersByUrnThenDimensionThenUnit) {
    // The constructor takes dimension, unit and urn. Urn a sorts before urn b even though the
    // dimension and unit of the first are larger.
    EXPECT_LT(ColumnHeader("z", "z", "a"), ColumnHeader("a", "a", "b"));
    EXPECT_LT(ColumnHeader("a", "z", "u"), ColumnHeader("b", "a", "u"));
    // Units compare by bytes, so "V" sorts before "mV". An empty urn sorts before any other.
    EXPECT_LT(ColumnHeader("a", "V", "u"), ColumnHeader("a", "mV", "u"));
    EXPECT_LT(ColumnHeader("a", "V", ""), ColumnHeader("a", "V", "u"));
    EXPECT_FALSE(ColumnHeader("a", "V", "u") < ColumnHeader("a", "V", "u"));
    EXPECT_NE(ColumnHeader("a", "V", "u"), ColumnHeader("a", "V", "w"));
}

TEST(LiveDataHeaderJson, RoundTripsWithUrns) {
    const LiveDataHeader header("Cyclic Voltammetry", "CV",
                                {{"time", "s", ""}, {"voltage", "V", "urn:main:1"}});
    const auto written = boost::json::value_from(header);
    // The columns are written as one object of parallel arrays, with urns last.
    EXPECT_EQ(keysOf(written.as_object()),
              (std::vector<std::string>{"measurement_type", "measurement_type_short", "columns"}));
    EXPECT_EQ(keysOf(written.at("columns").as_object()),
              (std::vector<std::string>{"dimensions", "units", "urns"}));
    const auto back = boost::json::value_to<LiveDataHeader>(written);
    EXPECT_EQ(back.getMeasurementType(), header.getMeasurementType());
    EXPECT_EQ(back.getMeasurementTypeShort(), "CV");
    EXPECT_EQ(back.getColumns(), header.getColumns());
}

TEST(LiveDataHeaderJson, WrongShapeReadsAsAnEmptyHeader) {
    // A "columns" value that is an array, a missing "columns", a non-text measurement type, or a
    // non-object input all make the whole header empty.
    for (const char* text : {R"({"measurement_type":"X","measurement_type_short":"x","columns":[]})",
                             R"({"measurement_type":"X","measurement_type_short":"x"})",
                             R"({"measurement_type":1,"measurement_type_short":"x","columns":{}})", "[]"}) {
        const auto header = boost::json::value_to<LiveDataHeader>(json(text));
        EXPECT_TRUE(header.getMeasurementType().empty()) << text;
        EXPECT_TRUE(header.getColumns().empty()) << text;
    }
}

TEST(LiveDataHeaderJson, NonTextColumnEntryPassesThrough) {
    // The header reader does not catch errors from the column reader, so a non-text dimension
    // throws out of the header conversion.
    const auto source = json(R"({"measurement_type":"X","measurement_type_short":"x",
                                 "columns":{"dimensions":[1],"units":["s"]}})");
    EXPECT_EQ(thrownJsonError([&] { (void)boost::json::value_to<LiveDataHeader>(source); }),
              boost::json::error::not_string);
}
