/*
 * Checks three helpers for incoming live-data event JSON. isEventOfType matches the outer and
 * inner type texts exactly and reports missing members through an error code. findObjectInEvent
 * resolves a JSON pointer from the message root, only for events of the given type, and returns a
 * pointer into the message. liveDataCount turns a JSON number into an unsigned count or throws.
 * Each test parses literal messages and compares results and error codes against tables of cases.
 */
#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

#include <boost/json/parse.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

namespace {

// One table row: the message text, the type text asked for, the expected answer, and whether the
// error code must be set afterwards. The table expects the code set only when a member is missing
// or the root is not an object; a wrongly typed "type" value gives false with the code cleared.
struct EventTypeCase {
    const char* message;
    const char* type;
    bool expected;
    bool lookupFails;
};

TEST(EventJsonHelpers, RecognisesEventsByExactTypeTexts) {
    const EventTypeCase cases[] = {
        {R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", true, false},
        // a prefix of the name is not the name
        {R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROW", false, false},
        {R"({"type":"EVENT","event":{"type":"LIVE_DATA_ROW"}})", "LIVE_DATA_ROWS", false, false},
        {R"({"type":"event","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false, false},
        {R"({"type":"REPLY","event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false, false},
        {R"({"type":5,"event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false, false},
        {R"({"type":"EVENT","event":{"type":7}})", "LIVE_DATA_ROWS", false, false},
        {R"({"type":"EVENT"})", "LIVE_DATA_ROWS", false, true},
        {R"({"type":"EVENT","event":{}})", "LIVE_DATA_ROWS", false, true},
        {R"({"event":{"type":"LIVE_DATA_ROWS"}})", "LIVE_DATA_ROWS", false, true},
        {R"([1,2])", "LIVE_DATA_ROWS", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " / " + c.type);
        // Preset to a non-zero code so the check below proves the call clears it on a successful
        // lookup, rather than merely leaving it as it was.
        boost::system::error_code ec = boost::json::make_error_code(boost::json::error::not_number);
        EXPECT_EQ(isEventOfType(ec, boost::json::parse(c.message), c.type), c.expected);
        EXPECT_EQ(static_cast<bool>(ec), c.lookupFails);
    }
}

TEST(EventJsonHelpers, FindsValuesFromTheRootOfMatchingEventsOnly) {
    const auto message = boost::json::parse(
        R"({"type":"EVENT","event":{"type":"LIVE_DATA_HEADER","header":{"a":1},"job_info":{"job_id":"j"}}})");
    // The pointer starts at the message root, so it must include "/event" even though the match is
    // on the inner event type.
    const boost::json::value* header = findObjectInEvent(message, "LIVE_DATA_HEADER", "/event/header");
    ASSERT_NE(header, nullptr);
    // Address equality shows the result points into the parsed message, so it is only valid while
    // message lives.
    EXPECT_EQ(header, &message.at("event").at("header")); // points into the message, no copy
    EXPECT_EQ(*findObjectInEvent(message, "LIVE_DATA_HEADER", "/event/job_info/job_id"), "j");

    EXPECT_EQ(findObjectInEvent(message, "LIVE_DATA_ROWS", "/event/header"), nullptr);
    EXPECT_EQ(findObjectInEvent(message, "LIVE_DATA_HEADER", "/event/data"), nullptr);
    // A pointer text without a leading slash is expected to give nullptr rather than throw.
    EXPECT_EQ(findObjectInEvent(message, "LIVE_DATA_HEADER", "no-slash"), nullptr);
}

// 3.0 counts because its value is integral. Fractions, negatives and values beyond the unsigned
// 64-bit range throw not_exact, and non-numbers throw not_number.
TEST(EventJsonHelpers, CountsAcceptOnlyNonNegativeIntegralNumbers) {
    EXPECT_EQ(liveDataCount(boost::json::parse("3.0")), 3u);
    EXPECT_EQ(liveDataCount(boost::json::parse("7")), 7u);
    // The largest unsigned 64-bit value is accepted when written as an integer.
    EXPECT_EQ(liveDataCount(boost::json::parse("18446744073709551615")), 18446744073709551615u);
    const std::pair<const char*, boost::json::error> refused[] = {
        {"3.5", boost::json::error::not_exact},
        {"-1", boost::json::error::not_exact},
        {"-1.0", boost::json::error::not_exact},
        {"1.8446744073709552e19", boost::json::error::not_exact}, // 2^64
        {"\"3\"", boost::json::error::not_number},
        {"null", boost::json::error::not_number},
    };
    // The call must throw; reaching ADD_FAILURE means a refused input was accepted.
    for (const auto& [text, error] : refused) {
        SCOPED_TRACE(text);
        try {
            liveDataCount(boost::json::parse(text));
            ADD_FAILURE() << "accepted";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), boost::json::make_error_code(error));
        }
    }
}

} // namespace
