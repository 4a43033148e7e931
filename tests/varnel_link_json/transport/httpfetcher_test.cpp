/*
 * Tests HttpFetcher::getJson against HttpIdServer, a local server that records each request it
 * receives and replies with an answer the test sets. The fixture starts the server in SetUp, and
 * port() turns its port into the service string that getJson takes. The tests cover a 200 body and
 * the exact request sent, and non-200 statuses that become CONNECTION_HTTP_ERROR. They also cover
 * a time limit against a silent server, a zero limit that waits for the peer to end, and resolve
 * and connect failures that need no server. One further check fixes the JSON error envelope that
 * makeErrorJsonReply builds.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "support/httpidserver.h"
#include "transport_fixture.h"
#include "varnel_link_json/httpfetcher.h"

namespace {

class HttpFetcherTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    std::string port() const { return std::to_string(server.port()); }

    HttpIdServer server;
};

} // namespace

TEST_F(HttpFetcherTest, ReturnsTheBodyOfA200AndSendsTheExpectedRequest) {
    const auto body = HttpFetcher::getJson("/id", "127.0.0.1", port(), 2000ms);
    // On failure the streamed text shows the formatted error, so a broken run says why it failed,
    // not only that it did.
    ASSERT_TRUE(body.has_value()) << body.error().getMessageFormatted();
    EXPECT_EQ(*body, HttpIdServer::successBody());

    const auto requests = server.requests();
    // One call produced exactly one request at the server, so this fails if there is a retry or a
    // second connection.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/id");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    // The host without the port; the fields in this order.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Connection", "close"}, {"Host", "127.0.0.1"}, {"User-Agent", "varnel_link_lib"}};
    EXPECT_EQ(requests[0].headers, expected);
}

TEST_F(HttpFetcherTest, OnlyStatus200Succeeds) {
    struct Case {
        HttpAnswer answer;
        std::int64_t status;
        std::string reason;
    };
    // Each case pairs the answer the server sends with the status and reason that must appear as
    // the error's two parameters. The 404 body must not turn up anywhere in the result. The 204
    // case gives no reason, so its expected reason depends on what withStatus puts in the status
    // line.
    const std::vector<Case> cases{
        {HttpAnswer::withStatus(404, "Not Found", "body is dropped"), 404, "Not Found"},
        {HttpAnswer::withStatus(204), 204, "No Content"},
        {HttpAnswer::withStatus(301, "Moved Permanently"), 301, "Moved Permanently"},
        {HttpAnswer::withStatus(500, "Boom"), 500, "Boom"},
    };
    for (const auto& c : cases) {
        server.setAnswer(c.answer);
        const auto result = HttpFetcher::getJson("/id", "127.0.0.1", port(), 2000ms);
        ASSERT_FALSE(result.has_value()) << c.status;
        // The whole ErrorObject is compared, so the format string must match character for
        // character, and so must both parameters in order.
        const ErrorObject expected(ErrorCodeEnum::CONNECTION_HTTP_ERROR, "http error code {0} occured: {1}",
                                   c.status, c.reason);
        EXPECT_EQ(result.error(), expected) << result.error().getMessageFormatted();
    }
    // A 200 with an empty body still succeeds and yields an empty string, because success depends
    // only on the status.
    server.setAnswer(HttpAnswer::ok(""));
    const auto empty = HttpFetcher::getJson("/id", "127.0.0.1", port(), 2000ms);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST_F(HttpFetcherTest, TimeLimitEndsAWaitForASilentServer) {
    // never() accepts the request but never replies. Only the 300 ms limit can end the read, and
    // the lower bound of 250 ms shows that the limit, not an early error, ended it.
    server.setAnswer(HttpAnswer::never());
    const auto start = std::chrono::steady_clock::now();
    const auto result = HttpFetcher::getJson("/id", "127.0.0.1", port(), 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().getErrorCodeEnum(), ErrorCodeEnum::FAILED_TO_READ_FROM_SOCKET);
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 2s);
}

TEST_F(HttpFetcherTest, WithoutATimeLimitItWaitsUntilThePeerEnds) {
    server.setAnswer(HttpAnswer::never());
    // With a limit of 0 ms the read has no deadline. The thread waits for the request to arrive,
    // then 300 ms later stops the server, and that ends the connection the fetcher is blocked on.
    std::thread stopper([this] {
        server.waitForRequests(1, 5s);
        std::this_thread::sleep_for(300ms);
        server.stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = HttpFetcher::getJson("/id", "127.0.0.1", port(), 0ms);
    // The join comes before any ASSERT, because returning early would destroy a joinable
    // std::thread and call std::terminate.
    stopper.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().getErrorCodeEnum(), ErrorCodeEnum::FAILED_TO_READ_FROM_SOCKET);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
}

TEST(HttpFetcherFailureTest, ResolveAndConnectFailures) {
    // An unknown service name fails in the resolver without any network lookup.
    const auto dns = HttpFetcher::getJson("/id", "127.0.0.1", "no-such-service-name", 1000ms);
    ASSERT_FALSE(dns.has_value());
    EXPECT_EQ(dns.error().getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_DNS_ERROR);
    EXPECT_EQ(dns.error().getMessageFormatString(), "dns error: {0}");
    // Only the count of parameters is checked; the text comes from the resolver.
    EXPECT_EQ(dns.error().getMessageParameters().size(), 1u);

    // Connecting to this port is expected to be refused, which gives CONNECTION_FAILED with a
    // fixed message and no parameters.
    const auto refused =
        HttpFetcher::getJson("/id", "127.0.0.1", std::to_string(closedLoopbackPort()), 1000ms);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ErrorObject(ErrorCodeEnum::CONNECTION_FAILED, "failed to connect"));

    // The connect here must end within the 300 ms limit. The result equals the refused case, so
    // callers cannot tell a timed-out connect from a refused one.
    FullBacklogListener unresponsive;
    const auto start = std::chrono::steady_clock::now();
    const auto stuck = HttpFetcher::getJson("/id", "127.0.0.1", std::to_string(unresponsive.port()), 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_FALSE(stuck.has_value());
    EXPECT_EQ(stuck.error(), ErrorObject(ErrorCodeEnum::CONNECTION_FAILED, "failed to connect"));
}

TEST(HttpFetcherReplyTest, ErrorReplyEnvelope) {
    // The given object is nested under "error" after "type" and "status". The comparison is on the
    // exact serialized string, so the key order is fixed too.
    const boost::json::object error{{"number", 4103}, {"code", "OPERATION_TIMED_OUT"}};
    EXPECT_EQ(HttpFetcher::makeErrorJsonReply(error),
              R"({"type":"REPLY","status":"FAILED","error":{"number":4103,"code":"OPERATION_TIMED_OUT"}})");
}
