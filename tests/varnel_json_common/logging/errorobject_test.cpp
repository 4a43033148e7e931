/*
 * Tests the error code table, ErrorObject construction and equality, and
 * format_with_dynamic_params. That function fills a message's placeholders from a list of typed
 * parameters. Each format case runs through both the free function and getMessageFormatted, so the
 * two must agree. A text that does not fit its parameters, or would grow too large, is kept as it
 * is with the parameters appended; more than six parameters give a fixed error text.
 */
#include "json_common/logging/errorobject.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

// Every table entry must map name to code and back. The sets show 75 distinct values and 75
// distinct names.
TEST(ErrorCodeTable, CoversEveryCodeOnceWithGroupedValues) {
    std::set<int64_t> values;
    std::set<std::string_view> names;
    for (const auto& [code, name] : ERROR_CODE_NAMES) {
        values.insert(static_cast<int64_t>(code));
        names.insert(name);
        EXPECT_EQ(errorCodeName(code), name);
        EXPECT_EQ(errorCodeFromName(name), code);
    }
    EXPECT_EQ(values.size(), 75u);
    EXPECT_EQ(names.size(), 75u);

    // Group edges: values count up from each group's base.
    const std::pair<ErrorCodeEnum, int64_t> edges[] = {
        {ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH, 0x100C},
        {ErrorCodeEnum::TYPE_NAME_UNKNOWN, 0x2003},
        {ErrorCodeEnum::RAMP_ODR_CONSTRAINT_VIOLATED, 0x4008},
        {ErrorCodeEnum::ID_NOT_FOUND, 0x4010},
        {ErrorCodeEnum::TLS_CERTIFICATE_EXPIRED, 0x8008},
        {ErrorCodeEnum::STOPPED_MANUALLY, 0x10003},
        {ErrorCodeEnum::RESOURCE_NOT_WRITABLE, 0x20003},
        {ErrorCodeEnum::RESULT_DATA_DISCARDED, 0x40002},
        {ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED, 0x80006},
        {ErrorCodeEnum::POTENTIOSTAT_SWITCH_ON_ISSUE, 0x100004},
        {ErrorCodeEnum::PREMATURELY_STOPPED, 0x200004},
        {ErrorCodeEnum::OUT_OF_MEMORY, 0x400000},
        {ErrorCodeEnum::UNEXPECTED_EXCEPTION, 0x800000},
        {ErrorCodeEnum::UNKNOWN_ERR, 195948557},
    };
    for (const auto& [code, value] : edges) {
        // The base of each group is a power of two, so 0x100C sits twelve steps above 0x1000.
        EXPECT_EQ(static_cast<int64_t>(code), value) << *errorCodeName(code);
    }

    // Lookups fail for a value outside the table and for names that differ only in case or by a
    // trailing space.
    EXPECT_FALSE(errorCodeName(static_cast<ErrorCodeEnum>(0x1234)));
    EXPECT_FALSE(errorCodeFromName("none"));
    EXPECT_FALSE(errorCodeFromName("NONE "));
}

TEST(ErrorObject, DefaultIsTheSuccessValue) {
    const ErrorObject success;
    EXPECT_TRUE(success.isNone());
    EXPECT_EQ(success.getMessageFormatString(), "no error occoured");
    EXPECT_TRUE(success.getMessageParameters().empty());
    EXPECT_EQ(success.getMessageFormatted(), "no error occoured");
    // isNone depends on the code: the success text paired with another code is not success.
    EXPECT_FALSE(ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "no error occoured").isNone());
}

TEST(ErrorObject, ArgumentsBecomeParametersOfTheirKind) {
    const std::string text = "s";
    const char array[] = "arr";
    // The argument kinds map to the variant's alternatives. 0 is bool, 1 is double (the float 2.5f
    // widens to 2.5), 2 is signed (int, int64), 3 is unsigned (unsigned, uint64) and 4 is text (C
    // string, std::string, string_view, char array).
    const ErrorObject error(ErrorCodeEnum::ID_NOT_FOUND, "{0}", true, 2.5f, -3, 7u, int64_t{-1}, uint64_t{1},
                            "c", text, std::string_view("v"), array);
    const auto& p = error.getMessageParameters();
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p[0], ErrorParameter(true));
    EXPECT_EQ(p[1], ErrorParameter(2.5));
    EXPECT_EQ(p[2].index(), 2u);
    EXPECT_EQ(p[3].index(), 3u);
    EXPECT_EQ(p[4].index(), 2u);
    EXPECT_EQ(p[5].index(), 3u);
    for (std::size_t i = 6; i < 10; ++i) {
        EXPECT_EQ(p[i].index(), 4u) << i;
    }
    EXPECT_EQ(std::get<std::string>(p[9]), "arr");
    EXPECT_EQ(error.getMessageFormatString(), "{0}"); // never formatted when built
}

TEST(ErrorObject, NullTextArgumentIsRefused) {
    const char* null_text = nullptr;
    // A null C string is refused with logic_error instead of being stored as a parameter.
    EXPECT_THROW(ErrorObject(ErrorCodeEnum::FILE_NOT_FOUND, "{0}", null_text), std::logic_error);
}

TEST(ErrorObject, EqualityLooksAtCodeTextAndParameterAlternatives) {
    // int 7 and int64 7 both land in the signed alternative and compare equal, while 7u does not.
    // A float and a double of the same value are equal because the float widens.
    const ErrorObject base(ErrorCodeEnum::ID_NOT_FOUND, "x {0}", 7);
    EXPECT_EQ(base, ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "x {0}", int64_t{7}));
    EXPECT_NE(base, ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "x {0}", 7u));
    EXPECT_NE(base, ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "x {0}", 7));
    EXPECT_NE(base, ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "x {1}", 7));
    EXPECT_NE(base, ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "x {0}", 7, 8));
    EXPECT_EQ(ErrorObject(ErrorCodeEnum::NONE, "d", 1.0), ErrorObject(ErrorCodeEnum::NONE, "d", 1.0f));
}

// text is the format string, parameters the values to fill in, and expected the resulting message.
struct FormatCase {
    const char* text;
    std::vector<ErrorParameter> parameters;
    const char* expected;
};

class FormatWithDynamicParams : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatWithDynamicParams, GivesTheExpectedText) {
    const auto& c = GetParam();
    EXPECT_EQ(format_with_dynamic_params(c.text, c.parameters), c.expected);
    const ErrorObject error(ErrorCodeEnum::UNKNOWN_ERR, std::string(c.text), c.parameters);
    EXPECT_EQ(error.getMessageFormatted(), c.expected);
}

// Texts with no parameters are returned as they are, so even "{{0}}" keeps its doubled braces.
// Doubles print in their shortest form, e.g. 100.0 as "100" and 1e-7 as "1e-07". "{}" numbers
// itself. A width of 99999999 counts as not fitting.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatWithDynamicParams,
    ::testing::Values(
        FormatCase{"json malformed: {0}", {std::string("unexpected end")}, "json malformed: unexpected end"},
        FormatCase{"json malformed: {0}", {}, "json malformed: {0}"}, FormatCase{"{{0}} {{", {}, "{{0}} {{"},
        FormatCase{"{0} {1} {2} {3} {4}",
                   {true, 2.5, int64_t{-3}, uint64_t{7}, std::string("abc")},
                   "true 2.5 -3 7 abc"},
        FormatCase{"{0} {1} {2}", {100.0, 1e-7, 0.1}, "100 1e-07 0.1"},
        FormatCase{"{1}{0}", {std::string("a"), std::string("b")}, "ba"},
        FormatCase{"{} and {}", {int64_t{1}, int64_t{2}}, "1 and 2"},
        FormatCase{"[{0:.3f}] [{1:>4}] [{2:x}] [{{}}]",
                   {2.0 / 3.0, std::string("ab"), uint64_t{255}},
                   "[0.667] [  ab] [ff] [{}]"},
        FormatCase{"{0}{1}{2}{3}{4}{5}",
                   {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{5}, int64_t{6}},
                   "123456"},
        FormatCase{"x",
                   {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{5}, int64_t{6}, int64_t{7}},
                   "Error: Too many parameters (7 > 6). Format string: 'x'"},
        // Texts that do not fit their parameters keep the text and append the parameters.
        FormatCase{"{1}", {int64_t{5}}, "{1} [5]"},
        FormatCase{"bad { brace {0}", {std::string("p"), true}, "bad { brace {0} [p, true]"},
        FormatCase{"{0:+}", {true}, "{0:+} [true]"},
        FormatCase{"{0:{1}}", {1.5, int64_t{3}}, "{0:{1}} [1.5, 3]"},
        FormatCase{"{0:>99999999}", {std::string("x")}, "{0:>99999999} [x]"},
        FormatCase{"[{0:0>8}]", {int64_t{42}}, "[00000042]"}));

TEST(FormatWithDynamicParams, DoesNotAlterTheError) {
    // The message is formatted twice to show that formatting leaves the error equal to its copy.
    // The default formatter, called through the abstract interface, gives the same text.
    const ErrorObject error(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}",
                            "a.xml", "denied");
    const ErrorObject copy = error;
    EXPECT_EQ(error.getMessageFormatted(), "file 'a.xml' could not be opened: denied");
    EXPECT_EQ(error.getMessageFormatted(), "file 'a.xml' could not be opened: denied");
    EXPECT_EQ(error, copy);
    const ErrorFormatters::DefaultErrorFormatter formatter;
    const ErrorFormatters::AbstractFormatter& as_interface = formatter;
    EXPECT_EQ(as_interface.getFormatted(error), error.getMessageFormatted());
}

TEST(FormatWithDynamicParams, RepeatedPlaceholdersCannotMultiplyTheTextSize) {
    // A text from the workstation naming one long parameter many times: formatted it would be ~100 MB.
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += "{0}";
    }
    const std::string parameter(10000, 'p');
    // Ten thousand copies of "{0}" with a 10000-character parameter would give 100,000,000
    // characters, so the text is kept and the parameter appended once.
    const std::string formatted = format_with_dynamic_params(text, {parameter});
    EXPECT_EQ(formatted, text + " [" + parameter + "]");

    std::string widths;
    // 20000 placeholders padded to width 1024 would give about 20 million characters, and are also
    // refused.
    for (int i = 0; i < 20000; ++i) {
        widths += "{0:1024}";
    }
    EXPECT_EQ(format_with_dynamic_params(widths, {true}), widths + " [true]");

    // Texts of ordinary size with long parameters are still filled in.
    const std::string path(100000, 'd');
    // A 100000-character path in a short text is still substituted, so the limit is not a plain
    // cap on parameter length.
    EXPECT_EQ(format_with_dynamic_params("file '{0}' could not be read: {1}", {path, std::string("x")}),
              "file '" + path + "' could not be read: x");
}
