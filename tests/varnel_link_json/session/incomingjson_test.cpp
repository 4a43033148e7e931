// The parser of incoming workstation JSON: non-finite number words, comments, trailing commas, depth, text
// validity and exact doubles.

#include "varnel_link_json/incomingjson.h"

#include <gtest/gtest.h>

#include <boost/json/error.hpp>
#include <boost/json/serialize.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace json = boost::json;

namespace {

// Parses text that must be accepted. A failure is recorded as a non-fatal expectation that carries
// the text and the error message. The value is still returned, so the caller's own checks show
// what came back.
json::value parseOk(std::string_view text) {
    boost::system::error_code ec;
    json::value value = parseIncomingJson(text, ec);
    EXPECT_FALSE(ec) << text << ": " << ec.message();
    return value;
}

// Parses text that must be refused. The value must come back null, and the error code is returned
// so the caller can compare it with the expected json::error.
boost::system::error_code parseError(std::string_view text) {
    boost::system::error_code ec;
    const json::value value = parseIncomingJson(text, ec);
    EXPECT_TRUE(value.is_null()) << text;
    return ec;
}

// Positive infinity, for comparing parsed Infinity words and overflowing numbers; its negation
// stands for -Infinity.
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

// NaN, Infinity and -Infinity must read as doubles at top level, inside arrays and inside nested
// objects. The integers around them (1, -3 and 7) must stay int64, and 2.5 must stay a double.
TEST(IncomingJson, NonFiniteWordsAreNumbersAmongOthers) {
    // Ordinary numbers before, between and after the words must keep their own values.
    const json::value value =
        parseOk(R"({"a":NaN,"b":[1,Infinity,2.5,-Infinity,-3,NaN],"c":{"d":-Infinity},"e":7})");
    const json::object& object = value.as_object();
    ASSERT_TRUE(object.at("a").is_double());
    EXPECT_TRUE(std::isnan(object.at("a").as_double()));
    const json::array& b = object.at("b").as_array();
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0].as_int64(), 1);
    EXPECT_EQ(b[1].as_double(), inf);
    EXPECT_EQ(b[2].as_double(), 2.5);
    EXPECT_EQ(b[3].as_double(), -inf);
    EXPECT_EQ(b[4].as_int64(), -3);
    EXPECT_TRUE(std::isnan(b[5].as_double()));
    EXPECT_EQ(object.at("c").at("d").as_double(), -inf);
    EXPECT_EQ(object.at("e").as_int64(), 7);

    // A lone word at top level may be surrounded by whitespace, just like an ordinary number.
    EXPECT_TRUE(std::isnan(parseOk(" NaN ").as_double()));
    EXPECT_EQ(parseOk("-Infinity").as_double(), -inf);
}

// Words that appear inside strings or comments must be kept as text or skipped. Only the bare NaN
// after "n" and the bare Infinity after "j" are numbers.
TEST(IncomingJson, WordsInsideStringsAndCommentsStayText) {
    // Escaped quotes and backslashes must not end a string early or late.
    const json::value value = parseOk(R"({
        "NaN": "NaN Infinity -Infinity",
        "q": "say \"NaN\" /* Infinity",
        "b": "ends in \\", "n": NaN,
        /* NaN, "x": Infinity */
        "i": 1 // -Infinity
        , "j": Infinity,
    })");
    // There are six members: NaN, q, b, n, i and j. The keys written inside the block comment must
    // not be counted.
    const json::object& object = value.as_object();
    EXPECT_EQ(object.size(), 6u);
    EXPECT_EQ(object.at("NaN").as_string(), "NaN Infinity -Infinity");
    EXPECT_EQ(object.at("q").as_string(), "say \"NaN\" /* Infinity");
    // The string ends in an escaped backslash, so the quote after it closes the string. If that
    // backslash were taken as escaping the quote, the rest of the line would be swallowed into the
    // string.
    EXPECT_EQ(object.at("b").as_string(), "ends in \\");
    EXPECT_TRUE(std::isnan(object.at("n").as_double()));
    // The line comment after 1 hides -Infinity. The comma on the next line still separates i from
    // j, and the trailing comma before the closing brace is accepted.
    EXPECT_EQ(object.at("i").as_int64(), 1);
    EXPECT_EQ(object.at("j").as_double(), inf);
}

TEST(IncomingJson, CommentsAndTrailingCommas) {
    // The input has a comment before the value, trailing commas in a nested array, an empty
    // object, a line comment ended by a newline, and a comment after the closing brace.
    const json::value value = parseOk("/* head */ {\"a\":[1,[2,],{},],// tail\n\"b\":{\"c\":null,},} // end");
    // Serializing the value back drops every comment and trailing comma and leaves the same
    // structure.
    EXPECT_EQ(json::serialize(value), R"({"a":[1,[2],{}],"b":{"c":null}})");
}

// Both arrays and objects are accepted at 32 levels and refused with too_deep at 33.
TEST(IncomingJson, NestingUpToThirtyTwoLevels) {
    // For example, depth 3 gives "[[[]]]".
    const auto arrays = [](int depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // For example, depth 2 gives {"a":{"a":1}}, with one level per opened brace.
    const auto objects = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += R"({"a":)";
        }
        return text + "1" + std::string(depth, '}');
    };
    EXPECT_TRUE(parseOk(arrays(32)).is_array());
    EXPECT_TRUE(parseOk(objects(32)).is_object());
    EXPECT_EQ(parseError(arrays(33)), json::error::too_deep);
    EXPECT_EQ(parseError(objects(33)), json::error::too_deep);
}

TEST(IncomingJson, RefusedTexts) {
    struct Case {
        std::string text;
        json::error code;
    };
    // Ill-formed UTF-8, in a value or in a key, is a syntax error. A non-hex escape after a high
    // surrogate expects a hex digit. Text that stops early, an empty input and an unclosed comment
    // are incomplete. A second top-level value is extra data.
    const Case cases[] = {
        {"[\"\\ud800\\uzzzz\"]", json::error::expected_hex_digit},
        {"[\"\\ud800", json::error::incomplete},
        {"[\"\xff\"]", json::error::syntax},
        {"[\"\xc3\"]", json::error::syntax},
        {"[\"\xed\xa0\x80\"]", json::error::syntax}, // a surrogate written as UTF-8
        {"[\"\xc0\xaf\"]", json::error::syntax},     // overlong
        {"{\"\xff\":1}", json::error::syntax},
        {"1 2", json::error::extra_data},
        {"[1", json::error::incomplete},
        {"", json::error::incomplete},
        {"{\"a\":1} /* open", json::error::incomplete},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseError(c.text), c.code) << c.text;
    }
}

TEST(IncomingJson, LoneSurrogateEscapesReadAsReplacementCharacters) {
    // Valid JSON by its grammar: the message must be read, not dropped. Pairs and escaped backslashes
    // stay as they are.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string grin = "\xF0\x9F\x98\x80";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {R"(["\ud800"])", fffd},
        {R"(["\uDBFF"])", fffd},
        {R"(["\udc00"])", fffd},
        {R"(["a\ud800\u0041b"])", "a" + fffd + "Ab"},
        {R"(["\udc00\ud800"])", fffd + fffd},
        {R"(["\ud800\ud83d\ude00"])", fffd + grin},
        {R"(["\ud83d\ude00\udE00"])", grin + fffd},
        {R"(["\uD83D\uDE00"])", grin},
        {R"(["\\ud800"])", "\\ud800"},
        {R"(["\\\ud800"])", "\\" + fffd},
        {R"(["x\ud800"] // "\ud800")", "x" + fffd},
    };
    for (const Case& c : cases) {
        const json::value value = parseOk(c.text);
        ASSERT_TRUE(value.is_array()) << c.text;
        EXPECT_EQ(value.as_array().at(0).as_string(), c.expected) << c.text;
    }

    // In keys too, and beside the non-finite words.
    const json::value object = parseOk(R"({"k\udfff":NaN,"n":[1,"\ud800",Infinity]})");
    EXPECT_TRUE(std::isnan(object.at("k" + fffd).as_double()));
    EXPECT_EQ(object.at("n").at(1).as_string(), fffd);
    EXPECT_EQ(object.at("n").at(2).as_double(), inf);
}

TEST(IncomingJson, MisspelledOrGluedWordsAreRefused) {
    // The words are whole values only: no other spelling, no sign on NaN, nothing glued on either side.
    const char* const texts[] = {"[nan]",   "[Inf]",       "[-NaN]",       "[+Infinity]",
                                 "[NaN1]",  "[1Infinity]", "[1NaN]",       "[Infinity.5]",
                                 "[NaNe3]", "[trueNaN]",   "{NaN:1}",      "[NaN",
                                 "[Na]",    "[-Infinit]",  "[--Infinity]", "[Infinity-1]"};
    // Every text must fail. Only the error category is compared, so any Boost.JSON error code
    // satisfies the check.
    for (const char* text : texts) {
        const boost::system::error_code ec = parseError(text);
        EXPECT_TRUE(ec) << text;
        EXPECT_EQ(ec.category(), json::make_error_code(json::error::syntax).category()) << text;
    }
}

TEST(IncomingJson, DoublesAreTheNearestToTheirText) {
    // Texts that Boost's own parser rounds to a neighbour of the right double.
    struct Case {
        const char* text;
        double expected;
    };
    // The expected values are hexadecimal floating literals, so each one names exactly one double
    // and the test itself does no decimal rounding.
    const Case cases[] = {
        {"9.1945990320093286e-14", 0x1.9e16826ebff5fp-44},
        {"7.7730984235032504e-4", 0x1.9788c2d0642bep-11},
        {"[9232085845.6011058]", 0x1.132339aaccf11p+33},
        {"{\"v\":-5.0578664240513448E-17}", -0x1.d2817e8f9ce7ap-55},
    };
    // A case comes as a bare number, inside an array, or under the key "v", and is unwrapped
    // before the comparison.
    for (const Case& c : cases) {
        json::value value = parseOk(c.text);
        if (value.is_array()) {
            value = value.as_array().at(0);
        } else if (value.is_object()) {
            value = value.as_object().at("v");
        }
        EXPECT_EQ(value.as_double(), c.expected) << c.text;
    }

    // Out of range the limits come back.
    const json::array limits = parseOk("[1e400,-1e400,1e-400,-0.0]").as_array();
    // 1e400 overflows to inf and -1e400 to -inf, while 1e-400 underflows to 0.0. The -0.0 case
    // checks the sign bit, because comparing with == 0.0 alone could not tell the two zeros apart.
    EXPECT_EQ(limits[0].as_double(), inf);
    EXPECT_EQ(limits[1].as_double(), -inf);
    EXPECT_EQ(limits[2].as_double(), 0.0);
    EXPECT_TRUE(std::signbit(limits[3].as_double()));

    // A sweep over random 17-digit texts, in an array so that each number is read between neighbours.
    std::mt19937_64 random(20261214);
    // The generator has a fixed seed, so every run sweeps the same 4000 numbers.
    std::string text = "[";
    std::vector<std::string> numbers;
    // Each number has the form [-]d.dddddddddddddddde±N, with a leading digit from 1 to 9 and an
    // exponent from -300 to 299. This keeps every value inside the normal range of a double.
    for (int i = 0; i < 4000; ++i) {
        std::string number = (random() % 2 != 0) ? "-" : "";
        number += std::to_string(1 + random() % 9) + ".";
        for (int digit = 0; digit < 16; ++digit) {
            number += static_cast<char>('0' + random() % 10);
        }
        // random() % 600 gives 0 to 599, and subtracting 300 gives -300 to 299.
        number += "e" + std::to_string(static_cast<int>(random() % 600) - 300);
        // The comma after the last number leaves a trailing comma, which the parser accepts.
        text += number + ",";
        numbers.push_back(std::move(number));
    }
    text += "]";
    const json::array parsed = parseOk(text).as_array();
    ASSERT_EQ(parsed.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        double expected = 0;
        // std::from_chars rounds to the nearest double, so it serves as the reference value for
        // each text.
        std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
        EXPECT_EQ(parsed[i].as_double(), expected) << numbers[i];
    }
}

TEST(IncomingJson, IntegersKeepTheirKind) {
    // The list holds values at the edges of int64 and uint64 and just beyond them, plus one far
    // larger integer.
    const json::array values = parseOk("[0,-0,9223372036854775807,-9223372036854775808,18446744073709551615,"
                                       "18446744073709551616,-9223372036854775809,123456789012345678901234]")
                                   .as_array();
    EXPECT_EQ(values[0].as_int64(), 0);
    // "-0" is read as the integer 0, not as a negative-zero double.
    EXPECT_EQ(values[1].as_int64(), 0);
    EXPECT_EQ(values[2].as_int64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(values[3].as_int64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(values[4].as_uint64(), std::numeric_limits<std::uint64_t>::max());
    // 2^64 is one more than the uint64 maximum, and -2^63-1 is one less than the int64 minimum.
    // Both fall back to the nearest double, as does the 24-digit number.
    EXPECT_EQ(values[5].as_double(), 0x1p64);
    EXPECT_EQ(values[6].as_double(), -0x1p63);
    EXPECT_EQ(values[7].as_double(), 123456789012345678901234.0);
}

TEST(IncomingJson, CopiesFromAMessageArenaOutliveItAndGrowOnSeveralThreads) {
    const std::string text = R"({"type":"REPLY","rows":[[1.5,NaN],[2,3]],"name":"first"})";
    boost::system::error_code ec;
    std::vector<json::object> copies;
    {
        // The parsed message lives only inside this block. The copies are taken from it, and every
        // later read checks that they outlive it.
        const json::value parsed = parseIncomingMessage(text, ec);
        ASSERT_FALSE(ec);
        for (int i = 0; i < 4; ++i)
            copies.push_back(parsed.get_object());
    }
    // Each copy is written on its own thread while the others are: they share the arena.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // Each thread captures only its own copy by reference and its index by value.
        threads.emplace_back([&copy = copies[i], i] {
            // 2000 rows of the form [i, k] are appended after the two rows from the text.
            for (int k = 0; k < 2000; ++k)
                copy["rows"].get_array().emplace_back(json::array{static_cast<double>(i), k});
            copy["name"] = "copy " + std::to_string(i);
        });
    }
    // All threads are joined before any copy is read.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const json::array& rows = copies[i].at("rows").get_array();
        // The total is the two original rows plus the 2000 appended ones.
        ASSERT_EQ(rows.size(), 2002u);
        // The NaN from the original text survives the copying and the growth.
        EXPECT_TRUE(std::isnan(rows[0].get_array()[1].get_double()));
        // The last row carries this copy's own index, which shows that no thread wrote into
        // another thread's copy.
        EXPECT_EQ(rows[2001].get_array()[0].get_double(), static_cast<double>(i));
        EXPECT_EQ(copies[i].at("name").get_string(), "copy " + std::to_string(i));
    }
}
