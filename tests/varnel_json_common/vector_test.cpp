/*
 * Checks UserPolynomial and the JSON conversions for polynomials, std::complex<double> and
 * FrequencyComplexMap. The polynomial reader is lenient: anything that is not a non-empty array
 * gives the identity {0, 1}, but any array element that is not a number throws. The complex reader
 * is strict: it needs an object whose real and imag are both double tokens. Frequency maps are
 * written with scientific keys of 16 significant digits and read back with strtod-like parsing,
 * where the first of two keys naming one frequency wins. The last test makes sure these hooks
 * leave plain doubles and vectors alone.
 */
#include "json_common/vector.h"

#include "varnel_json_common/json_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using Coefficients = std::vector<double>;

TEST(UserPolynomial, ConstructionDefaultsToIdentity) {
    // Both the default and an empty list give the identity {0, 1}, while an initializer list is
    // kept as given.
    EXPECT_EQ(UserPolynomial().coefficients, (Coefficients{0.0, 1.0}));
    EXPECT_EQ(UserPolynomial(Coefficients{}).coefficients, (Coefficients{0.0, 1.0}));
    EXPECT_EQ((UserPolynomial{3.0, 4.0, 5.0}).coefficients, (Coefficients{3.0, 4.0, 5.0}));
    UserPolynomial empty;
    empty.coefficients.clear();
    // The copy keeps the cleared list instead of putting the identity back in.
    const UserPolynomial copy = empty; // copies keep the list exactly
    EXPECT_TRUE(copy.coefficients.empty());
}

TEST(UserPolynomial, OrderingWalksTheLeftCoefficients) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Coefficients left;
        Coefficients right;
        bool less;
    };
    // Elements are compared in order and the first difference decides, so {-1, 9} < {0}. A left
    // list that is a prefix of the right is less: {1} < {1, 0}. A NaN makes the comparison false
    // in both directions.
    const Case cases[] = {
        {{0.0, 1.0}, {0.0, 2.0}, true},  {{0.0, 2.0}, {0.0, 1.0}, false}, {{1.0}, {1.0, 0.0}, true},
        {{1.0, 0.0}, {1.0}, false},      {{1.0, 2.0}, {1.0, 2.0}, false}, {{nan, 1.0}, {0.0, 1.0}, false},
        {{0.0, 1.0}, {nan, 1.0}, false}, {{-1.0, 9.0}, {0.0}, true},
    };
    for (const auto& c : cases) {
        UserPolynomial left;
        left.coefficients = c.left;
        UserPolynomial right;
        right.coefficients = c.right;
        EXPECT_EQ(left < right, c.less)
            << ::testing::PrintToString(c.left) << " < " << ::testing::PrintToString(c.right);
    }
}

TEST(UserPolynomialJson, WritesBareArrayOfDoubles) {
    const UserPolynomial polynomial{1.0, -2.5};
    const auto written = boost::json::value_from(polynomial);
    ASSERT_TRUE(written.is_array());
    // Checks that values are written as double tokens rather than integer tokens.
    EXPECT_TRUE(written.as_array()[0].is_double());
    EXPECT_EQ(boost::json::value_to<UserPolynomial>(written), polynomial);

    UserPolynomial empty;
    empty.coefficients.clear();
    EXPECT_EQ(boost::json::value_from(empty), json("[]"));
    // Reading [] gives the identity, so an emptied polynomial writes as [] but reads back as {0,
    // 1}.
    EXPECT_EQ(boost::json::value_to<UserPolynomial>(boost::json::value_from(empty)), UserPolynomial());
}

TEST(UserPolynomialJson, ReaderConvertsNumbersAndRefusesOthers) {
    // Integer tokens are converted to double, including the largest unsigned 64-bit value.
    EXPECT_EQ(boost::json::value_to<UserPolynomial>(json("[1, 2.5, 18446744073709551615]")).coefficients,
              (Coefficients{1.0, 2.5, 18446744073709551615.0}));
    // None of these is a non-empty array, including an object with a coefficients key, so each
    // reads as the identity without an error.
    for (const char* identity : {"[]", "{}", R"({"coefficients":[3]})", "null", "7"}) {
        EXPECT_EQ(boost::json::value_to<UserPolynomial>(json(identity)), UserPolynomial()) << identity;
    }
    // One non-number element fails the whole array with not_number, whether it is a string, bool,
    // null or nested container.
    for (const char* bad : {R"([1, "2"])", "[true]", "[null]", "[[1]]", "[{}]"}) {
        EXPECT_EQ(thrownJsonError([&] { (void)boost::json::value_to<UserPolynomial>(json(bad)); }),
                  boost::json::error::not_number)
            << bad;
    }
}

TEST(UserPolynomialJson, NonFiniteCoefficientsAreNotWrittenAsNumbers) {
    const UserPolynomial polynomial{std::numeric_limits<double>::quiet_NaN(), 1.0};
    // reparse round-trips through text, and the NaN coefficient appears there as null.
    EXPECT_TRUE(reparse(boost::json::value_from(polynomial)).as_array()[0].is_null());
}

TEST(ComplexJson, StrictReader) {
    const std::complex<double> number(1.5, -2.0);
    const auto written_value = boost::json::value_from(number);
    const auto& written = written_value.as_object();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"real", "imag"}));
    // The serialised form must read back although whole numbers are refused as integer tokens.
    const auto reparsed = reparse(boost::json::value_from(std::complex<double>(1, 0)));
    EXPECT_EQ(boost::json::value_to<std::complex<double>>(reparsed), std::complex<double>(1, 0));
    EXPECT_EQ(boost::json::value_to<std::complex<double>>(written_value), number);

    const auto error = [](const char* text) {
        return thrownJsonError([&] { (void)boost::json::value_to<std::complex<double>>(json(text)); });
    };
    EXPECT_EQ(error(R"([1.0, 2.0])"), boost::json::error::not_object);
    EXPECT_EQ(error(R"({"real": 1.0})"), boost::json::error::not_found);
    EXPECT_EQ(error(R"({"imag": 1.0})"), boost::json::error::not_found);
    EXPECT_EQ(error(R"({"real": 1, "imag": 0.0})"), boost::json::error::not_number);
    EXPECT_EQ(error(R"({"real": 1.0, "imag": "0"})"), boost::json::error::not_number);
}

TEST(FrequencyMapJson, WritesScientificKeysInAscendingOrder) {
    const FrequencyComplexMap map{{1000.0, {1.0, 2.0}}, {0.5, {0.0, 0.0}}, {66.0, {-1.0, 1.0}}};
    const auto written = boost::json::value_from(map).as_object();
    // Keys use 16 significant digits, for example 0.5 becomes "5.000000000000000e-01". They are
    // emitted in the map's ascending frequency order.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"5.000000000000000e-01", "6.600000000000000e+01",
                                                         "1.000000000000000e+03"}));
    const auto& value = written.at("1.000000000000000e+03").as_object();
    EXPECT_TRUE(value.at("real").is_double());
    EXPECT_TRUE(value.at("imag").is_double());
    EXPECT_EQ(boost::json::value_to<FrequencyComplexMap>(reparse(written)), map);

    EXPECT_EQ(boost::json::value_from(FrequencyComplexMap{}), json("{}"));
    EXPECT_TRUE(boost::json::value_to<FrequencyComplexMap>(json("{}")).empty());
}

TEST(FrequencyMapJson, FrequenciesAgreeingInSixteenDigitsShareOneKey) {
    // The next double after 1000.0 formats to the same 16-digit key, so the writer produces one
    // member. That member holds 2.0, the value of the later, larger frequency.
    const FrequencyComplexMap map{{1000.0, {1.0, 0.0}}, {std::nextafter(1000.0, 2000.0), {2.0, 0.0}}};
    const auto written = boost::json::value_from(map).as_object();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.at("1.000000000000000e+03").at("real").as_double(), 2.0);
}

TEST(FrequencyMapJson, KeysReadLikeStrtodAndTheFirstOfDuplicatesWins) {
    const auto map = boost::json::value_to<FrequencyComplexMap>(json(
        R"({"1e3": {"real": 1.0, "imag": 0.0}, "1000.0": {"real": 2.0, "imag": 0.0},
            " 50Hz": {"real": 3.0, "imag": 0.0}, "10": {"real": 4.0, "imag": 0.0},
            "1e1": {"real": 5.0, "imag": 0.0}})"));
    // "1e3" and "1000.0" both read as 1000 and the first value is kept. " 50Hz" reads as 50
    // because leading space and trailing text are ignored. "10" and "1e1" both read as 10, and the
    // first value, 4.0, is kept.
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(1000.0), std::complex<double>(1.0, 0.0));
    EXPECT_EQ(map.at(50.0), std::complex<double>(3.0, 0.0));
    EXPECT_EQ(map.at(10.0), std::complex<double>(4.0, 0.0));
    // A duplicate is still read: a malformed value fails the whole spectrum.
    EXPECT_EQ(thrownJsonError([] {
                  (void)boost::json::value_to<FrequencyComplexMap>(
                      json(R"({"10": {"real": 1.0, "imag": 0.0}, "1e1": {"real": 1.0}})"));
              }),
              boost::json::error::not_found);
}

TEST(FrequencyMapJson, BadInputThrows) {
    const auto read = [](const char* text) {
        return boost::json::value_to<FrequencyComplexMap>(json(text));
    };
    EXPECT_EQ(thrownJsonError([&] { (void)read("[]"); }), boost::json::error::not_object);
    // Keys that are not numbers throw std::invalid_argument, and keys out of double range throw
    // std::out_of_range.
    EXPECT_THROW(read(R"({"abc": {"real": 1.0, "imag": 0.0}})"), std::invalid_argument);
    EXPECT_THROW(read(R"({"1e999": {"real": 1.0, "imag": 0.0}})"), std::out_of_range);
    // NaN would break the map's ordering; infinity is no frequency.
    EXPECT_THROW(read(R"({"nan": {"real": 1.0, "imag": 0.0}})"), std::invalid_argument);
    EXPECT_THROW(read(R"({"inf": {"real": 1.0, "imag": 0.0}})"), std::out_of_range);
    // An integer real part fails the whole map with not_number.
    EXPECT_EQ(thrownJsonError([&] { (void)read(R"({"1": {"real": 1, "imag": 0.0}})"); }),
              boost::json::error::not_number);
}

TEST(ConversionHooks, ApplyOnlyToTheirOwnTypes) {
    // Doubles convert to complex numbers and vectors to polynomials; neither may take their JSON form.
    EXPECT_EQ(boost::json::value_from(1.5), boost::json::value(1.5));
    EXPECT_EQ(boost::json::value_from(std::vector<double>{}), json("[]"));
    EXPECT_EQ(boost::json::value_from(std::vector<double>{2.0}), json("[2.0]"));
    EXPECT_EQ(boost::json::value_to<double>(json("2.5")), 2.5);
}
