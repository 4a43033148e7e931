/*
 * Tests readDescribedRecord and describedRecordToJson, which convert between a JSON object and any
 * struct described with Boost.Describe. The reader visits members in described order and converts
 * each one by its C++ type. At the first failure it throws boost::system::system_error carrying a
 * boost.json error code. An absent key gives size_mismatch, and extra keys are ignored. Mixed
 * covers strings, described enums, doubles, signed and unsigned integers, bool, vectors, a variant
 * and a nested struct. WithCustom covers a member with its own value_to overload. readError turns
 * a failed read into its error value, which drives the table-driven cases.
 */
#include "json_common/describedrecord_json.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// Because the enum is described, it converts through enumerator names. The table shows the match
// is case-sensitive and that a number is refused.
enum class Coupling { POTENTIOSTATIC, GALVANOSTATIC, FRA_PROBE };
BOOST_DESCRIBE_ENUM(Coupling, POTENTIOSTATIC, GALVANOSTATIC, FRA_PROBE)

struct Colour {
    std::uint8_t red{};
    std::uint8_t green{};
    std::uint8_t blue{};
};
// The uint8_t members exercise range checks: 256 fails, while 255.0 is accepted as an exact
// integral value.
BOOST_DESCRIBE_STRUCT(Colour, (), (red, green, blue))

struct Mixed {
    std::string potentiostat;
    Coupling coupling{};
    double bias{};
    std::uint64_t count{};
    std::int32_t offset{};
    bool autorange{};
    std::vector<std::uint64_t> indexes;
    // The reader tries these alternatives in this order and keeps the first one that converts, so
    // reordering them changes what numbers become.
    std::variant<bool, int, double, std::string> value;
    Colour colour;
};
BOOST_DESCRIBE_STRUCT(Mixed, (),
                      (potentiostat, coupling, bias, count, offset, autorange, indexes, value, colour))

// A member type with a reader of its own, as the polynomial and impedance configuration have.
struct Custom {
    std::vector<double> coefficients;
};
struct WithCustom {
    Custom custom;
};
BOOST_DESCRIBE_STRUCT(WithCustom, (), (custom))

Custom tag_invoke(boost::json::value_to_tag<Custom>, const boost::json::value& v) {
    if (v.is_string() && v.get_string() == "throw-runtime")
        throw std::runtime_error("not a polynomial");
    if (v.is_string() && v.get_string() == "throw-code")
        throw boost::system::system_error(boost::system::error_code(boost::json::error::not_number));
    return Custom{{0.0, 1.0}};
}

// A valid Mixed with some lenient forms: 1.0 inside the uint64 vector, 255.0 as a uint8_t, 7 for
// the variant, and an extra "comment" key.
const char* BASE = R"({"potentiostat": "MAIN:1:POT", "coupling": "GALVANOSTATIC", "bias": 0.5, "count": 3,
    "offset": -4, "autorange": true, "indexes": [0, 1.0, 2], "value": 7,
    "colour": {"red": 255, "green": 255.0, "blue": 0}, "comment": "ignored"})";

boost::json::object base() {
    return boost::json::parse(BASE).as_object();
}

// Returns nullopt when the read succeeds. The category check makes the cast of the code to
// boost::json::error meaningful.
std::optional<boost::json::error> readError(const boost::json::value& v) {
    try {
        (void)readDescribedRecord<Mixed>(v);
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code().category().name(), std::string("boost.json"));
        return static_cast<boost::json::error>(e.code().value());
    }
    return std::nullopt;
}

} // namespace

// The value 1.0 becomes index 1, and the variant lands on index 1 (int) because bool does not
// accept a number and int does accept 7.
TEST(DescribedRecordJson, ReadsEveryMemberKindAndIgnoresExtraKeys) {
    const Mixed m = readDescribedRecord<Mixed>(base());
    EXPECT_EQ(m.potentiostat, "MAIN:1:POT");
    EXPECT_EQ(m.coupling, Coupling::GALVANOSTATIC);
    EXPECT_EQ(m.bias, 0.5);
    EXPECT_EQ(m.count, 3u);
    EXPECT_EQ(m.offset, -4);
    EXPECT_TRUE(m.autorange);
    EXPECT_EQ(m.indexes, (std::vector<std::uint64_t>{0, 1, 2}));
    ASSERT_EQ(m.value.index(), 1u);
    EXPECT_EQ(std::get<int>(m.value), 7);
    EXPECT_EQ(m.colour.red, 255);
    EXPECT_EQ(m.colour.green, 255);
    EXPECT_EQ(m.colour.blue, 0);
}

// An expected value of nullopt means the read must succeed.
struct MemberCase {
    const char* key;
    const char* json; // replaces the member's value; nullptr removes the key
    std::optional<boost::json::error> expected;
};

class DescribedRecordMemberCases : public testing::TestWithParam<MemberCase> {};

// Starts from the valid base each time, so the expected error comes from the single edited member
// alone.
TEST_P(DescribedRecordMemberCases, ConvertsOrFailsWithTheNamedError) {
    const MemberCase& c = GetParam();
    boost::json::object o = base();
    if (c.json == nullptr)
        o.erase(c.key);
    else
        o[c.key] = boost::json::parse(c.json);
    EXPECT_EQ(readError(o), c.expected) << c.key << " = " << (c.json ? c.json : "<absent>");
}

// Notable rows: 18446744073709551615 fits the double bias; for count, -1, 2.5 and
// 18446744073709551616.0 (2^64) are not_exact while a string is not_number; offset accepts
// -2147483648 but not 2147483648; 1 is not a bool; null, arrays and objects exhaust every variant
// alternative; the colour missing "blue" gives size_mismatch.
INSTANTIATE_TEST_SUITE_P(
    Table, DescribedRecordMemberCases,
    testing::Values(
        MemberCase{"potentiostat", nullptr, boost::json::error::size_mismatch},
        MemberCase{"potentiostat", "5", boost::json::error::not_string},
        MemberCase{"coupling", R"("galvanostatic")", boost::json::error::unknown_name},
        MemberCase{"coupling", "1", boost::json::error::not_string},
        MemberCase{"bias", R"("5")", boost::json::error::not_number},
        MemberCase{"bias", "null", boost::json::error::not_number},
        MemberCase{"bias", "18446744073709551615", std::nullopt},
        MemberCase{"count", "2.5", boost::json::error::not_exact},
        MemberCase{"count", "-1", boost::json::error::not_exact},
        MemberCase{"count", "1e300", boost::json::error::not_exact},
        MemberCase{"count", "18446744073709551616.0", boost::json::error::not_exact},
        MemberCase{"count", "18446744073709551615", std::nullopt},
        MemberCase{"count", R"("2")", boost::json::error::not_number},
        MemberCase{"offset", "-2147483648", std::nullopt},
        MemberCase{"offset", "2147483648", boost::json::error::not_exact},
        MemberCase{"offset", "-2147483649.0", boost::json::error::not_exact},
        MemberCase{"autorange", "1", boost::json::error::not_bool}, MemberCase{"indexes", "[]", std::nullopt},
        MemberCase{"indexes", "[0, -1]", boost::json::error::not_exact},
        MemberCase{"indexes", R"({"0": 1})", boost::json::error::not_array},
        MemberCase{"value", "null", boost::json::error::exhausted_variants},
        MemberCase{"value", "[]", boost::json::error::exhausted_variants},
        MemberCase{"value", "{}", boost::json::error::exhausted_variants},
        MemberCase{"colour", R"({"red": 256, "green": 0, "blue": 0})", boost::json::error::not_exact},
        MemberCase{"colour", R"({"red": 1.5, "green": 0, "blue": 0})", boost::json::error::not_exact},
        MemberCase{"colour", R"({"red": "255", "green": 0, "blue": 0})", boost::json::error::not_number},
        MemberCase{"colour", R"({"red": 0, "green": 0})", boost::json::error::size_mismatch},
        MemberCase{"colour", R"("red")", boost::json::error::not_object}));

// A top level that is not an object fails with not_object before any member is examined.
TEST(DescribedRecordJson, InputThatIsNoObjectFailsWithNotObject) {
    for (const char* text : {"null", "[]", "5", R"("x")", "true"})
        EXPECT_EQ(readError(boost::json::parse(text)), boost::json::error::not_object) << text;
}

// When two members are faulty, the one earlier in described order is reported: potentiostat comes
// before bias, and bias comes before autorange.
TEST(DescribedRecordJson, TheFirstFailingMemberInDescribedOrderIsReported) {
    boost::json::object o = base();
    o.erase("potentiostat");
    o["bias"] = "x";
    EXPECT_EQ(readError(o), boost::json::error::size_mismatch);

    o = base();
    o["bias"] = "x";
    o.erase("autorange");
    EXPECT_EQ(readError(o), boost::json::error::not_number);
}

// Because int precedes double, 7.0 and 1e3 become int since they convert exactly. 2147483648
// overflows int and falls through to double. A quoted "7" reaches string only after every numeric
// alternative refuses it.
TEST(DescribedRecordJson, VariantTakesTheFirstAlternativeThatConverts) {
    struct Case {
        const char* json;
        std::variant<bool, int, double, std::string> expected;
    };
    const Case cases[] = {
        {"true", true},
        {"7", 7},
        {"7.0", 7},
        {"1e3", 1000},
        {"-2147483648", int{-2147483647 - 1}},
        {"2147483648", 2147483648.0},
        {"7.5", 7.5},
        {R"("7")", std::string("7")},
    };
    for (const Case& c : cases) {
        boost::json::object o = base();
        o["value"] = boost::json::parse(c.json);
        EXPECT_EQ(readDescribedRecord<Mixed>(o).value, c.expected) << c.json;
    }
}

// null reaches the member's own reader and gives the default coefficients. A system_error from
// that reader keeps its own code, while any other exception surfaces as error::exception. A
// missing key fails with size_mismatch without calling the member's reader.
TEST(DescribedRecordJson, MembersWithTheirOwnReaderKeepItsErrorCode) {
    EXPECT_EQ(readDescribedRecord<WithCustom>(boost::json::parse(R"({"custom": null})")).custom.coefficients,
              (std::vector<double>{0.0, 1.0}));
    try {
        (void)readDescribedRecord<WithCustom>(boost::json::parse(R"({"custom": "throw-code"})"));
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::json::error::not_number);
    }
    try {
        (void)readDescribedRecord<WithCustom>(boost::json::parse(R"({"custom": "throw-runtime"})"));
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::json::error::exception);
    }
    try {
        (void)readDescribedRecord<WithCustom>(boost::json::parse(R"({})"));
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::json::error::size_mismatch);
    }
}

// The serialized text pins the key order and forms: bias 3.0 stays a double and is written as 3E0
// rather than 3, count is a uint64, and autorange is written as false although it was never set.
// Reading the object back and writing it again gives the same object.
TEST(DescribedRecordJson, WriterKeepsDescribedOrderAndFloatingNumbers) {
    Mixed m;
    m.potentiostat = "P";
    m.coupling = Coupling::FRA_PROBE;
    m.bias = 3.0;
    m.count = 2;
    m.offset = -1;
    m.indexes = {4};
    m.value = std::string("s");
    m.colour = {1, 2, 3};
    const boost::json::object o = describedRecordToJson(m);
    EXPECT_EQ(boost::json::serialize(o),
              R"({"potentiostat":"P","coupling":"FRA_PROBE","bias":3E0,"count":2,"offset":-1,)"
              R"("autorange":false,)"
              R"("indexes":[4],"value":"s","colour":{"red":1,"green":2,"blue":3}})");
    EXPECT_TRUE(o.at("bias").is_double());
    EXPECT_TRUE(o.at("count").is_uint64());

    const Mixed back = readDescribedRecord<Mixed>(o);
    EXPECT_EQ(describedRecordToJson(back), o);
}
