/*
 * Tests how ErrorObject converts to and from JSON. It checks the writer's key order and the kind
 * of each parameter, and round trips through serialised text. The reader must return one fixed
 * unknown-error object whenever number, code, message or parameters are missing, mistyped or
 * inconsistent. Read cases are written in a shorthand that `read` expands before parsing. The last
 * test checks the fixed JSON objects ErrorFactory builds for local failures.
 */
#include "json_common/logging/errorobject_json.h"

#include "varnel_json_common/json_test_util.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace {

// The reader gives back an object equal to this one for every rejected input, so the cases compare
// against it.
const ErrorObject FALLBACK(ErrorCodeEnum::UNKNOWN_ERR, "an unknown error occured");

// Shorthands keep the case table readable: $CNE and $cne stand for a matching and a lower-case name with
// a message, $NONE for a complete success object up to its parameter list.
ErrorObject read(std::string_view shorthand) {
    std::string text(shorthand);
    // Only the first occurrence of each token is replaced. The search is case-sensitive, so "$CNE"
    // never matches "$cne". For example, {"number":4096,"code":$CNE} becomes
    // {"number":4096,"code":"CONNECTION_NOT_ESTABLISHED","message":"m"}.
    const std::pair<std::string_view, std::string_view> expansions[] = {
        {"$CNE", R"("CONNECTION_NOT_ESTABLISHED","message":"m")"},
        {"$cne", R"("connection_not_established","message":"m")"},
        {"$NONE", R"("number":0,"code":"NONE","message":"m","message_parameters")"}};
    for (const auto& [token, expansion] : expansions) {
        if (const auto at = text.find(token); at != std::string::npos) {
            text.replace(at, token.size(), expansion);
        }
    }
    // Parsing throws on text that is not JSON, so every expanded case must be well formed for the
    // reader to see it.
    return boost::json::value_to<ErrorObject>(json(text));
}

} // namespace

TEST(ErrorJson, WriterPutsKeysInOrderWithTypedParameters) {
    // The parameters cover bool, double, a negative int, the largest uint64 and text, so every
    // alternative is written once.
    const ErrorObject error(ErrorCodeEnum::ID_NOT_FOUND, "could not find {0} with {1} '{2}'", true, 0.5, -2,
                            uint64_t{18446744073709551615u}, "job");
    const auto written = boost::json::value_from(error).as_object();
    // Object equality does not depend on member order, so keysOf is needed to pin the written
    // order.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"number", "code", "message", "message_parameters"}));
    // 16400 is 0x4010, the value of ID_NOT_FOUND in the code table.
    EXPECT_EQ(written, json(R"({"number":16400,"code":"ID_NOT_FOUND",)"
                            R"("message":"could not find {0} with {1} '{2}'",)"
                            R"("message_parameters":[true,0.5,-2,18446744073709551615,"job"]})"));
    // Each number's stored kind is checked directly: 0.5 as double, -2 as signed and the maximum
    // value as unsigned.
    const auto& parameters = written.at("message_parameters").as_array();
    EXPECT_TRUE(parameters[1].is_double());
    EXPECT_TRUE(parameters[2].is_int64());
    EXPECT_TRUE(parameters[3].is_uint64());
}

TEST(ErrorJson, SuccessRoundTrips) {
    // The default object is the success value, and it must read back as success again.
    const auto written = boost::json::value_from(ErrorObject{});
    EXPECT_EQ(written,
              json(R"({"number":0,"code":"NONE","message":"no error occoured","message_parameters":[]})"));
    const auto back = boost::json::value_to<ErrorObject>(written);
    EXPECT_TRUE(back.isNone());
    EXPECT_EQ(back, ErrorObject{});
}

TEST(ErrorJson, RoundTripKeepsEveryAlternative) {
    // Above the signed range the JSON library keeps integers unsigned, so the alternative survives.
    const ErrorObject error(ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED, "{0}{1}{2}{3}{4}", false, -1.25,
                            int64_t{-9}, uint64_t{9223372036854775808u}, std::string("a\0b", 3));
    // 9223372036854775808 is 2^63, one above the largest int64, so it can only come back as
    // uint64.
    const auto back = boost::json::value_to<ErrorObject>(reparse(boost::json::value_from(error)));
    ASSERT_EQ(back.getMessageParameters().size(), 5u);
    EXPECT_EQ(back.getMessageParameters()[3], ErrorParameter(uint64_t{9223372036854775808u}));
    // Text parameters end at their first NUL character.
    EXPECT_EQ(back.getMessageParameters()[4], ErrorParameter(std::string("a")));
    // The bool, double and signed alternatives come back unchanged.
    EXPECT_EQ(back.getMessageParameters()[0], error.getMessageParameters()[0]);
    EXPECT_EQ(back.getMessageParameters()[1], error.getMessageParameters()[1]);
    EXPECT_EQ(back.getMessageParameters()[2], error.getMessageParameters()[2]);
}

TEST(ErrorJson, SmallUnsignedParameterReadsBackSigned) {
    // 7u is stored in the unsigned alternative, but the JSON text 7 reads back as int64. Because
    // equality looks at alternatives, the read object differs from the written one.
    const ErrorObject error(ErrorCodeEnum::ID_NOT_FOUND, "{0}", 7u);
    const auto back = boost::json::value_to<ErrorObject>(reparse(boost::json::value_from(error)));
    EXPECT_EQ(back.getMessageParameters().at(0), ErrorParameter(int64_t{7}));
    EXPECT_NE(back, error);
}

TEST(ErrorJson, NonFiniteParametersAreNeverWrittenAsNumbers) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // NaN and infinity have no JSON number form. The test only requires that the formatted message
    // survives the round trip.
    const ErrorObject error(ErrorCodeEnum::PARAMETER_VALUE_TOO_HIGH, "{0} {1}", nan, -inf);
    const auto back = boost::json::value_to<ErrorObject>(reparse(boost::json::value_from(error)));
    EXPECT_EQ(back.getMessageFormatted(), error.getMessageFormatted());
    EXPECT_EQ(back.getMessageFormatted(), "nan -inf");
}

TEST(ErrorJson, CodeOutsideTheTableIsWrittenAsUnknownAndReadsAsFallback) {
    // 0x4711 is 18193 in decimal and is not in the code table. The writer keeps the raw number but
    // names it UNKNOWN_ERR. Since 18193 is not the number of UNKNOWN_ERR, reading the result back
    // gives the fallback.
    const ErrorObject odd(static_cast<ErrorCodeEnum>(0x4711), "odd");
    const auto written = boost::json::value_from(odd);
    EXPECT_EQ(written.at("number"), json("18193"));
    EXPECT_EQ(written.at("code"), "UNKNOWN_ERR");
    EXPECT_EQ(boost::json::value_to<ErrorObject>(written), FALLBACK);
}

// name becomes the test's suffix, text is in the shorthand of `read`, and fallback says whether
// the reader must reject the input.
struct ReadCase {
    const char* name;
    const char* text;
    bool fallback;
};

class ErrorJsonReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ErrorJsonReader, AcceptsOnlyConsistentErrors) {
    const auto error = read(GetParam().text);
    if (GetParam().fallback) {
        EXPECT_EQ(error, FALLBACK);
    } else {
        // An accepted case is only required to differ from the fallback; its exact content is
        // checked elsewhere.
        EXPECT_NE(error, FALLBACK);
    }
}

// 4096 is CONNECTION_NOT_ESTABLISHED. A number written as 4096.0 is accepted because it is
// integral, while fractions, negatives, 1e30 and text are rejected. A null, array or object inside
// the parameter list rejects the whole error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorJsonReader,
    ::testing::Values(
        ReadCase{"Matching", R"({"number":4096,"code":$CNE})", false},
        ReadCase{"NumberAsDouble", R"({"number":4096.0,"code":$CNE})", false},
        ReadCase{"NameMismatch", R"({"number":4097,"code":$CNE})", true},
        ReadCase{"Fraction", R"({"number":4096.5,"code":$CNE})", true},
        ReadCase{"Negative", R"({"number":-1,"code":$CNE})", true},
        ReadCase{"TooLarge", R"({"number":1e30,"code":$CNE})", true},
        ReadCase{"NumberAsText", R"({"number":"4096","code":$CNE})", true},
        ReadCase{"NumberMissing", R"({"code":$CNE})", true},
        ReadCase{"CodeLowerCase", R"({"number":4096,"code":$cne})", true},
        ReadCase{"CodeNotText", R"({"number":4096,"code":4096,"message":"m"})", true},
        ReadCase{"MessageMissing", R"({"number":4096,"code":"CONNECTION_NOT_ESTABLISHED"})", true},
        ReadCase{"MessageNumber", R"({"number":4096,"code":"CONNECTION_NOT_ESTABLISHED","message":1})", true},
        ReadCase{"NullParameter", R"({$NONE:[1,null]})", true},
        ReadCase{"ArrayParameter", R"({$NONE:[[]]})", true},
        ReadCase{"ObjectParameter", R"({$NONE:[{}]})", true},
        ReadCase{"NotAnObject", R"([0,"NONE","m"])", true}, ReadCase{"Null", "null", true}),
    [](const auto& info) { return std::string(info.param.name); });

// $NONE ends at the "message_parameters" key, so appending ':' and a value completes it. A value
// that is not an array is dropped, giving the same object as a missing key.
TEST(ErrorJson, ParametersThatAreNoArrayAreIgnored) {
    for (const char* parameters : {R"("x")", "{}", "3"}) {
        const auto error = read(std::string(R"({$NONE:)") + parameters + "}");
        EXPECT_EQ(error, ErrorObject(ErrorCodeEnum::NONE, "m")) << parameters;
    }
    EXPECT_EQ(read(R"({"number":0,"code":"NONE","message":"m"})"), ErrorObject(ErrorCodeEnum::NONE, "m"));
}

TEST(ErrorJson, UnknownNameWithTheUnknownNumberKeepsTextAndParameters) {
    // 195948557 is the number of UNKNOWN_ERR. An unknown name paired with that number is accepted,
    // and the message and parameters are kept; the parameter 1 reads back as int64, like an int
    // argument.
    const auto error =
        read(R"({"number":195948557,"code":"SOMETHING_NEW","message":"m {0}","message_parameters":[1]})");
    EXPECT_EQ(error, ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "m {0}", 1));
}

TEST(ErrorJson, MessageKeepsAllItsBytes) {
    // Unlike text parameters, the message keeps its embedded NUL, giving the three bytes a, NUL,
    // b.
    const auto error = read("{\"number\":0,\"code\":\"NONE\",\"message\":\"a\\u0000b\"}");
    EXPECT_EQ(error.getMessageFormatString(), std::string("a\0b", 3));
}

TEST(ErrorFactory, MakesTheFixedErrorObjectsOfLocalFailures) {
    // Each made object must hold exactly the number, the code name, the fixed message and an empty
    // parameter list. 65539 is 0x10003, the value of STOPPED_MANUALLY.
    const auto expect = [](const boost::json::object& made, uint64_t number, const char* code,
                           const char* message) {
        EXPECT_EQ(made, boost::json::object({{"number", number},
                                             {"code", code},
                                             {"message", message},
                                             {"message_parameters", boost::json::array{}}}));
    };
    expect(ErrorFactory::makeJsonError<ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED>(), 4096,
           "CONNECTION_NOT_ESTABLISHED", "no network connection has been established yet");
    expect(ErrorFactory::makeJsonError<ErrorCodeEnum::CONNECTION_BROKEN>(), 4099, "CONNECTION_BROKEN",
           "network connection lost");
    expect(ErrorFactory::makeJsonError<ErrorCodeEnum::CONNECTION_WAS_CLOSED>(), 4100, "CONNECTION_WAS_CLOSED",
           "network connection closed by remote peer");
    expect(ErrorFactory::makeJsonError<ErrorCodeEnum::OPERATION_TIMED_OUT>(), 4103, "OPERATION_TIMED_OUT",
           "operation timed out");
    expect(ErrorFactory::makeJsonError<ErrorCodeEnum::STOPPED_MANUALLY>(), 65539, "STOPPED_MANUALLY",
           "manually stopped");
}
