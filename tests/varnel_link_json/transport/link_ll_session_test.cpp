/*
 * Tests the low-level WebSocket session against WorkstationDouble, an in-process server that
 * records upgrades, messages, pings and close codes. The double can be told to refuse, stall, drop
 * or send raw bytes. Most tests use PlainSessionTest, whose SetUp starts the double. SessionHandle
 * makes a session for a host, port and flags, and SessionRecorder collects the session's statuses,
 * texts and binaries from its callbacks. FastTransportTuning supplies shortened timing limits, and
 * a few tests build one from changed values. A typical test connects, drives the double or the
 * session, waits on the recorder with a bound and then compares snapshots.
 */
#include <gtest/gtest.h>

#include <future>

#include "support/testpki.h"
#include "transport_fixture.h"
#include "varnel_link_json/link_ll_session_impl.h"

using Status = VarnelLinkServiceStatusEnum;
using Conn = VarnelLinkConnectionStatusEnum;
using Flags = VarnelLinkConnectionFlags;

namespace {

class PlainSessionTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    // Members are built in declaration order, so the tuning exists before the double starts, and
    // it outlives every session a test body makes.
    FastTransportTuning tuning;
    WorkstationDouble server;
    SessionRecorder recorder;
};

} // namespace

TEST(LinkLlSessionFactoryTest, MakesPlainOrTlsSessionsByFlagAndDisposesNull) {
    auto plain = makeLinkLlSessionFactory("127.0.0.1", "1", Flags::NONE, "", "");
    auto tls = makeLinkLlSessionFactory("127.0.0.1", "1", Flags::USE_SSL, "", "");
    AbstractLinkLlSession* p = plain->createSession();
    AbstractLinkLlSession* t = tls->createSession();
    // Only USE_SSL gives a session with an SSL object; a plain session returns null.
    EXPECT_EQ(p->getSsl(), nullptr);
    ASSERT_NE(t->getSsl(), nullptr);
    EXPECT_EQ(p->getConnectionStatus(), Conn::DISCONNECTED);
    EXPECT_EQ(t->getConnectionStatus(), Conn::DISCONNECTED);
    // These are the defaults: a 1500 ms connect limit, and no authorization header when the user
    // and password are both empty.
    EXPECT_EQ(p->connectionTimeout, 1500ms);
    EXPECT_TRUE(p->wwwAuthHeader.empty());
    // Before any connect attempt, send refuses the message. During an attempt it is queued
    // instead, as a later test shows.
    EXPECT_FALSE(p->send("before any attempt"));
    // disposeSession must accept null without effect.
    plain->disposeSession(nullptr);
    plain->disposeSession(p);
    tls->disposeSession(t);
}

TEST(LinkLlSessionAuthTest, AuthorizationHeaderValue) {
    struct Case {
        const char* user;
        const char* password;
        const char* expected;
    };
    // An empty user and password give an empty value, so no header is sent. If only one of the two
    // is empty, the value is still a Basic header.
    for (const Case& c : {Case{"", "", ""}, Case{"user", "pass", "Basic dXNlcjpwYXNz"},
                          Case{"", "pw", "Basic OnB3"}, Case{"u", "", "Basic dTo="}}) {
        EXPECT_EQ(PlainLinkLlSession::makeWwwAuthHeader(c.user, c.password), c.expected)
            << c.user << ":" << c.password;
    }
}

TEST_F(PlainSessionTest, UpgradeRequestCarriesTargetAndOwnHeadersAsFlagsSay) {
    struct Case {
        std::uint32_t flags;
        std::string user, password;
        std::optional<std::string> version, authorization;
    };
    // With no flags, the double must see the version header and the credentials. With
    // IGNORE_PROTOCOL_MISMATCH and no credentials, it must see neither header.
    const std::vector<Case> cases{
        {Flags::NONE, "admin", "secret", "12", "Basic YWRtaW46c2VjcmV0"},
        {Flags::IGNORE_PROTOCOL_MISMATCH, "", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        server.clearRecords();
        SessionHandle session("127.0.0.1", server.port(), c.flags, c.user, c.password);
        ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
        ASSERT_TRUE(server.waitForUpgrades(1, 2s));
        const auto upgrade = server.upgrades().front();
        EXPECT_EQ(upgrade.method, "GET");
        EXPECT_EQ(upgrade.target, "/default");
        // Unlike the HTTP fetcher's request, the upgrade's Host value carries the port.
        EXPECT_EQ(upgrade.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(upgrade.header("User-Agent"), "varnel_link_lib");
        EXPECT_EQ(upgrade.header("V-Supported-Protocol-Version"), c.version);
        EXPECT_EQ(upgrade.header("Authorization"), c.authorization);
        // The client offers no extensions and no subprotocol.
        EXPECT_FALSE(upgrade.header("Sec-WebSocket-Extensions").has_value());
        EXPECT_FALSE(upgrade.header("Sec-WebSocket-Protocol").has_value());
    }
}

TEST_F(PlainSessionTest, RefusedUpgradesMapToTheirResults) {
    struct Case {
        UpgradeAnswer answer;
        Status expected;
    };
    // Only 401 and 409 have results of their own. Any other status, 200 included, and also a
    // dropped or silent connection, is reported as a handshake failure.
    const std::vector<Case> cases{
        {UpgradeAnswer::reject(401), Status::SERVICE_UNAUTHORIZED},
        {UpgradeAnswer::reject(409), Status::SERVICE_PROTOCOL_VERSION_MISMATCH},
        {UpgradeAnswer::reject(403), Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED},
        {UpgradeAnswer::reject(200), Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED},
        {UpgradeAnswer::drop(), Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED},
        // Bounded by the (shortened) opening-handshake limit.
        {UpgradeAnswer::silent(), Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED},
    };
    for (const auto& c : cases) {
        server.setUpgradeAnswer(c.answer);
        SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
        recorder.attach(*session);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session->connect(), c.expected) << "status " << c.answer.status;
        // The 3 s bound shows that the silent case ends by the shortened handshake limit and not a
        // longer one.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(session->getConnectionStatus(), Conn::DISCONNECTED);
        // A failed attempt keeps its thread until disconnect.
        EXPECT_EQ(session->asyncConnect().get(), Status::SERVICE_ALREADY_RUNNING);
    }
    // A failed attempt reports no connection status at all; statuses appear only after a
    // successful upgrade.
    EXPECT_TRUE(recorder.snapshot(recorder.statuses).empty());
}

TEST_F(PlainSessionTest, ResolveAndConnectFailures) {
    {
        // An unknown service name fails in the resolver without any network lookup.
        SessionHandle session("127.0.0.1", "no-such-service-name", Flags::NONE);
        EXPECT_EQ(session->connect(), Status::SERVICE_DNS_ERROR);
    }
    {
        SessionHandle session("127.0.0.1", closedLoopbackPort(), Flags::NONE);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session->connect(), Status::SERVICE_CONNECT_FAILED);
        // A refusal must come back well under the 1500 ms default limit, so it is reported at once
        // and not waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    {
        FullBacklogListener unresponsive;
        SessionHandle session("127.0.0.1", unresponsive.port(), Flags::NONE);
        // connectionTimeout is a public field read by connect. An elapsed time of at least 250 ms
        // shows that this limit ended the stalled attempt.
        session->connectionTimeout = 300ms;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session->connect(), Status::SERVICE_CONNECT_FAILED);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, 250ms);
        EXPECT_LT(elapsed, 2s);
    }
    {
        // The TCP connect succeeds here, but the double's fault makes the upgrade fail.
        server.setConnectionFault(ConnectionFault::Garbage);
        SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
        EXPECT_EQ(session->connect(), Status::SERVICE_WEBSOCKET_HANDSHAKE_FAILED);
    }
}

TEST_F(PlainSessionTest, RunningIsDeliveredBeforeConnectedAndMessagesFlowBothWays) {
    server.setOpenHandler([](const DoubleConnectionPtr& conn) {
        conn->sendText("hello");
        // The explicit length keeps the NUL byte, which a plain literal would end at.
        conn->sendBinary(std::string("\x00\x01\xff", 3));
        // An empty text message must still reach the handler, as an empty string.
        conn->sendText("");
    });
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    std::shared_future<Status> result;
    std::atomic<bool> resultReadyAtConnected{false};
    session->setReceiveHandler([&](std::string&& text) {
        std::lock_guard lock(recorder.mutex);
        recorder.texts.push_back(std::move(text));
        recorder.changed.notify_all();
    });
    session->setReceiveBinaryHandler([&](std::string&& bytes) {
        std::lock_guard lock(recorder.mutex);
        recorder.binaries.push_back(std::move(bytes));
        recorder.changed.notify_all();
    });
    std::promise<void> resultKnown;
    // result is assigned only after asyncConnect returns, so the callback could run before that.
    // Waiting on this future means it reads result only once result is set. It then records
    // whether the connect result was already available when CONNECTED was reported.
    auto resultKnownFuture = resultKnown.get_future().share();
    session->setConnectionStatusCallback([&, resultKnownFuture](Conn status) {
        if (status == Conn::CONNECTED) {
            resultKnownFuture.wait();
            resultReadyAtConnected = result.wait_for(0s) == std::future_status::ready;
        }
        std::lock_guard lock(recorder.mutex);
        recorder.statuses.push_back(status);
        recorder.changed.notify_all();
    });
    result = session->asyncConnect().share();
    resultKnown.set_value();
    ASSERT_EQ(result.get(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(recorder.waitForStatuses(1));
    EXPECT_TRUE(resultReadyAtConnected);
    EXPECT_EQ(session->getConnectionStatus(), Conn::CONNECTED);

    ASSERT_TRUE(recorder.waitForTexts(2));
    ASSERT_TRUE(recorder.waitForBinaries(1));
    EXPECT_EQ(recorder.snapshot(recorder.texts), (std::vector<std::string>{"hello", ""}));
    EXPECT_EQ(recorder.snapshot(recorder.binaries),
              (std::vector<std::string>{std::string("\x00\x01\xff", 3)}));

    EXPECT_TRUE(session->send(R"({"do":"/status"})"));
    ASSERT_TRUE(server.waitForMessages(1, 2s));
    EXPECT_EQ(server.messages().front().payload, R"({"do":"/status"})");
    // send writes text frames, not binary ones.
    EXPECT_FALSE(server.messages().front().binary);
}

TEST_F(PlainSessionTest, PeerEndingTheConnectionIsReportedOnceOnTheTransportThread) {
    // Both an orderly close with code 1000 and an abrupt drop must produce exactly one
    // DISCONNECTED.
    for (bool orderly : {true, false}) {
        SessionRecorder rec;
        SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
        rec.attach(*session);
        ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
        ASSERT_TRUE(rec.waitForStatuses(1));
        ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
        const auto start = std::chrono::steady_clock::now();
        if (orderly) {
            server.closeAll(1000);
        } else {
            server.dropAll();
        }
        ASSERT_TRUE(rec.waitForStatuses(2, 3s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        // Once the peer has ended the connection, send refuses new messages.
        EXPECT_FALSE(session->send("too late"));
        session->disconnect();
        // The disconnect call after the peer's end adds no second DISCONNECTED.
        const auto statuses = rec.snapshot(rec.statuses);
        EXPECT_EQ(statuses, (std::vector<Conn>{Conn::CONNECTED, Conn::DISCONNECTED}))
            << "orderly " << orderly;
        const auto threads = rec.snapshot(rec.statusThreads);
        // The last status was reported on the session's own thread, not the test thread.
        EXPECT_NE(threads.back(), std::this_thread::get_id());
        EXPECT_EQ(session->getConnectionStatus(), Conn::DISCONNECTED);
        ASSERT_TRUE(eventually([&] { return server.openConnections().empty(); }));
    }
}

TEST_F(PlainSessionTest, WhatTheDoubleSendsBeforeItClosesArrivesBeforeTheEnd) {
    // The double's close must queue behind its pending messages and raw bytes, not overtake them.
    server.setTextHandler([](const DoubleConnectionPtr& conn, std::string) {
        for (int i = 0; i < 20; ++i)
            conn->sendText("last words " + std::to_string(i));
        // One complete text frame "done", written as bytes below the WebSocket layer.
        conn->sendRaw(std::string("\x81\x04") + "done");
        conn->close(1000);
    });
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(session->send("bye"));
    ASSERT_TRUE(recorder.waitForStatuses(2, 3s));
    const auto texts = recorder.snapshot(recorder.texts);
    // The double sends 20 numbered texts and then "done". All 21 must be recorded before the
    // DISCONNECTED that the wait above saw.
    ASSERT_EQ(texts.size(), 21u);
    EXPECT_EQ(texts[19], "last words 19");
    EXPECT_EQ(texts.back(), "done");
}

TEST_F(PlainSessionTest, DisconnectFlushesTheQueueThenClosesNormallyAndReportsBeforeReturning) {
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(session->send("message " + std::to_string(i)));
    session->disconnect();
    // This is read without waiting, so both statuses must be delivered before disconnect returns.
    EXPECT_EQ(recorder.snapshot(recorder.statuses), (std::vector<Conn>{Conn::CONNECTED, Conn::DISCONNECTED}));
    // The double may record the close code after disconnect has returned, so this wait has a
    // bound.
    ASSERT_TRUE(server.waitForCloseCodes(1, 2s));
    EXPECT_EQ(server.closeCodes().front(), 1000);
    const auto messages = server.messages();
    // All 50 queued messages reach the double before the close, so disconnect flushes the queue
    // and does not drop it.
    ASSERT_EQ(messages.size(), 50u);
    EXPECT_EQ(messages.back().payload, "message 49");
    // Disconnected sessions can connect again.
    EXPECT_EQ(session->connect(), Status::SERVICE_RUNNING);
}

TEST_F(PlainSessionTest, DisconnectAbandonsAnAttemptWithABrokenPromiseAndNoStatus) {
    LinkLlSessionTuning slow = FastTransportTuning::fast();
    // A 30 s handshake limit means only disconnect can end the silent attempt within the test's 2
    // s bound.
    slow.websocketHandshakeTimeout = 30s;
    FastTransportTuning patient(slow);
    server.setUpgradeAnswer(UpgradeAnswer::silent());
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    auto future = session->asyncConnect();
    EXPECT_TRUE(session->send("queued during the attempt"));
    ASSERT_TRUE(server.waitForUpgrades(1, 2s));
    const auto start = std::chrono::steady_clock::now();
    session->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    try {
        // The abandoned attempt never sets its promise, so get() must throw broken_promise and
        // must not return a status.
        future.get();
        ADD_FAILURE() << "the abandoned attempt delivered a value";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
    EXPECT_TRUE(recorder.snapshot(recorder.statuses).empty());
    // After disconnect, send refuses messages, including when the attempt never connected.
    EXPECT_FALSE(session->send("after disconnect"));
}

TEST_F(PlainSessionTest, MessageQueuedDuringTheAttemptIsWrittenOnceConnected) {
    server.setUpgradeHandler([](const RecordedUpgrade&) {
        // The 200 ms delay keeps the attempt open while the test queues a message.
        std::this_thread::sleep_for(200ms);
        return UpgradeAnswer::accept();
    });
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    auto future = session->asyncConnect();
    EXPECT_TRUE(session->send("early"));
    ASSERT_EQ(future.get(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(server.waitForMessages(1, 2s));
    EXPECT_EQ(server.messages().front().payload, "early");
}

TEST_F(PlainSessionTest, HeartbeatPingsOnlyAfterSixIdleTicks) {
    LinkLlSessionTuning tick100 = FastTransportTuning::fast();
    tick100.heartbeatTick = 100ms;
    // The session made below is expected to use this 100 ms heartbeat tick.
    FastTransportTuning knobs(tick100);
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    const auto connected = std::chrono::steady_clock::now();

    // Traffic keeps the connection from counting as idle.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(session->send("busy"));
        // Sending every 80 ms means less than one tick passes without traffic, so the idle count
        // never reaches six and no ping goes out.
        std::this_thread::sleep_for(80ms);
    }
    EXPECT_TRUE(server.pings().empty());

    ASSERT_TRUE(server.waitForPings(2, 5s));
    const auto pings = server.pings();
    // The heartbeat sends a ping with this fixed payload.
    EXPECT_EQ(pings.front(), "vping");
    // Six ticks of 100 ms after the last message, twice.
    EXPECT_GE(std::chrono::steady_clock::now() - connected, 800ms + 2 * 450ms);
}

TEST_F(PlainSessionTest, FullQueueRefusesAndAnUnansweredCloseStillEnds) {
    // With reading disabled, the double leaves the bytes in the socket, so the client's writes
    // back up.
    server.setReadingEnabled(false);
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    // Large enough to fill the socket buffers, so the send loop stays in its write.
    ASSERT_TRUE(session->send(std::string(32 * 1024 * 1024, 'x')));
    // The pause lets the send loop take the large message and block in its write. The next 1024
    // sends then fill the queue, and the 1025th is refused.
    std::this_thread::sleep_for(300ms);
    for (std::size_t i = 0; i < 1024; ++i)
        ASSERT_TRUE(session->send("queued")) << i;
    EXPECT_FALSE(session->send("one too many"));

    const auto start = std::chrono::steady_clock::now();
    session->disconnect();
    // The closing handshake's grace is 2 s; a disconnect that waited for the stuck write would not end at
    // all. The margin is for sanitizer builds on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Even with the write stuck, DISCONNECTED is still the last status reported.
    EXPECT_EQ(recorder.snapshot(recorder.statuses).back(), Conn::DISCONNECTED);
}

TEST_F(PlainSessionTest, ThrowingHandlerDropsOnlyItsMessage) {
    server.setOpenHandler([](const DoubleConnectionPtr& conn) {
        conn->sendText("bad");
        conn->sendText("good");
    });
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    std::vector<std::string> handled;
    std::mutex mutex;
    session->setReceiveHandler([&](std::string&& text) {
        if (text == "bad")
            throw std::runtime_error("handler refused");
        std::lock_guard lock(mutex);
        handled.push_back(text);
    });
    std::atomic<int> disconnects{0};
    session->setConnectionStatusCallback([&](Conn status) {
        if (status == Conn::DISCONNECTED)
            ++disconnects;
    });
    // Capture starts before connect, because the diagnostic is written on the session's thread
    // while messages arrive.
    testing::internal::CaptureStderr();
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !handled.empty();
    }));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("handler refused"), std::string::npos);
    EXPECT_EQ(session->getConnectionStatus(), Conn::CONNECTED);
    server.closeAll();
    // Closing from the double still gives exactly one DISCONNECTED after the handler threw.
    ASSERT_TRUE(eventually([&] { return disconnects.load() == 1; }));
}

TEST_F(PlainSessionTest, MessagesOfEverySizeArriveWholeAndInOrder) {
    // Around the read sizes of the WebSocket layer, and large ones that come in many fragments; each
    // message is read into a string of its own, whatever came before it.
    // 65526 and 65527 fill the receive room exactly with their header and overflow it by one byte.
    const std::size_t sizes[] = {0, 1,     511,   512,  1536, 1537, 70000, 3 * 1024 * 1024 + 5,
                                 3, 65536, 65526, 65527};
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    auto conn = server.openConnections().front();
    std::vector<std::string> texts;
    std::vector<std::string> binaries;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string text(sizes[i], 'a');
        std::string bytes(sizes[i], '\0');
        for (std::size_t k = 0; k < sizes[i]; ++k) {
            // The content depends on both the position and the index of the message. A message
            // shifted, cut short or mixed with another message's bytes would not compare equal.
            text[k] = static_cast<char>('a' + (k * 7 + i) % 26);
            bytes[k] = static_cast<char>((k * 31 + i) & 0xff);
        }
        conn->sendText(text);
        conn->sendBinary(bytes);
        texts.push_back(std::move(text));
        binaries.push_back(std::move(bytes));
    }
    ASSERT_TRUE(recorder.waitForTexts(texts.size()));
    ASSERT_TRUE(recorder.waitForBinaries(binaries.size()));
    const auto receivedTexts = recorder.snapshot(recorder.texts);
    const auto receivedBinaries = recorder.snapshot(recorder.binaries);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        // EXPECT_TRUE on == keeps gtest from printing multi-megabyte strings on a mismatch.
        EXPECT_TRUE(receivedTexts[i] == texts[i]);
        EXPECT_TRUE(receivedBinaries[i] == binaries[i]);
    }
}

TEST_F(PlainSessionTest, ExpectedSizeOfABinaryMessageIsOnlyAHint) {
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    auto conn = server.openConnections().front();
    std::string bytes(3 * 1024 * 1024 + 11, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>((k * 29 + 5) & 0xff);
    // Smaller, exact, larger than the message, and larger than any message may be.
    const std::size_t hints[] = {100, bytes.size(), 2 * bytes.size(), std::size_t{1} << 40};
    for (std::size_t i = 0; i < std::size(hints); ++i) {
        SCOPED_TRACE(hints[i]);
        // The hint is set before each round. A text message then arrives ahead of the binary one,
        // and the binary message must still arrive whole whatever the hint. A hint of 2^40 must
        // not make the receive fail.
        session->expectBinaryMessage(hints[i]);
        conn->sendText("text first");
        conn->sendBinary(bytes);
        ASSERT_TRUE(recorder.waitForBinaries(i + 1));
        EXPECT_TRUE(recorder.snapshot(recorder.binaries).back() == bytes);
    }
    // Each round's text message is delivered too, one per hint.
    EXPECT_EQ(recorder.snapshot(recorder.texts).size(), std::size(hints));
}

TEST_F(PlainSessionTest, OversizedIncomingMessageEndsTheConnection) {
    LinkLlSessionTuning capped = FastTransportTuning::fast();
    capped.maxIncomingMessageBytes = 1024 * 1024;
    FastTransportTuning knobs(capped);
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    auto conn = server.openConnections().front();
    // A message of exactly the limit is accepted; one byte more ends the connection, and that
    // message is never delivered.
    conn->sendText(std::string(1024 * 1024, 'a'));
    ASSERT_TRUE(recorder.waitForTexts(1));
    conn->sendText(std::string(1024 * 1024 + 1, 'b'));
    ASSERT_TRUE(recorder.waitForStatuses(2));
    EXPECT_EQ(recorder.snapshot(recorder.statuses).back(), Conn::DISCONNECTED);
    EXPECT_EQ(recorder.snapshot(recorder.texts).size(), 1u);
}

TEST_F(PlainSessionTest, BrokenFrameFromThePeerEndsTheConnection) {
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    // A reserved opcode is a protocol error for the client.
    server.openConnections().front()->sendRaw(std::string("\x83\x00", 2));
    ASSERT_TRUE(recorder.waitForStatuses(2));
    EXPECT_EQ(recorder.snapshot(recorder.statuses).back(), Conn::DISCONNECTED);
}

namespace {

// A short frame with its first byte as given (final bit, reserved bits, opcode).
std::string fragment(std::uint8_t first, std::string_view payload) {
    // The payload length is stored in a single byte, so this builds a valid unmasked server frame
    // only for payloads below 126 bytes.
    std::string frame{static_cast<char>(first), static_cast<char>(payload.size())};
    return frame.append(payload);
}

} // namespace

TEST_F(PlainSessionTest, FragmentedMessagesArriveWholeAndPingsBetweenTheirFramesAreAnswered) {
    SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
    recorder.attach(*session);
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
    auto conn = server.openConnections().front();
    // A two-byte character split between frames, and a binary message of three frames around a ping
    // and a pong. A malformed pong would make the double end the connection.
    conn->sendRaw(fragment(0x01, "caf\xc3") + fragment(0x80, "\xa9"));
    // A binary message in three frames, with a ping (0x89) and an unsolicited pong (0x8A) between
    // them. Control frames may come between fragments, and the session must answer the ping.
    conn->sendRaw(fragment(0x02, "ab") + fragment(0x89, "are you there") + fragment(0x00, "cd") +
                  fragment(0x8A, "") + fragment(0x80, "ef"));
    conn->sendText("after");
    ASSERT_TRUE(recorder.waitForTexts(2));
    ASSERT_TRUE(recorder.waitForBinaries(1));
    EXPECT_EQ(recorder.snapshot(recorder.texts), (std::vector<std::string>{"caf\xc3\xa9", "after"}));
    EXPECT_EQ(recorder.snapshot(recorder.binaries), (std::vector<std::string>{"abcdef"}));
    // After all this the connection is still usable in both directions.
    ASSERT_TRUE(session->send("still up"));
    ASSERT_TRUE(server.waitForMessages(1, 2s));
    EXPECT_EQ(server.messages().front().payload, "still up");
    EXPECT_EQ(session->getConnectionStatus(), Conn::CONNECTED);
}

namespace {

// The production limit of the WebSocket handshakes: a connection ending must not depend on it.
LinkLlSessionTuning realHandshakeLimit() {
    LinkLlSessionTuning tuning = FastTransportTuning::fast();
    // With a 30 s handshake limit, any end that waited for the closing handshake would miss the 2
    // s and 1 s bounds in the tests that use this.
    tuning.websocketHandshakeTimeout = 30s;
    // A 1024-byte limit lets the case that declares 4096 bytes exceed it with just a header.
    tuning.maxIncomingMessageBytes = 1024;
    return tuning;
}

} // namespace

TEST_F(PlainSessionTest, PeerThatEndsTheWebSocketAndFallsSilentIsDisconnectedAtOnce) {
    FastTransportTuning knobs(realHandshakeLimit());
    struct Case {
        const char* what;
        std::string frame;
        std::uint16_t clientCloseCode;
        bool rightAfterUpgrade = false;
    };
    // Each frame comes with the close code the client must send back. A peer close is echoed with
    // its own code (1000, 1001), and a declared length over the limit gives 1009. Invalid UTF-8
    // gives 1007, and every other framing or close-payload fault gives 1002. Those faults are
    // masking, a non-shortest length, reserved bits or opcodes, bad fragmentation, a one-byte
    // close payload, or a close code that may not be sent.
    const std::vector<Case> cases{
        {"close frame", rawCloseFrame(1000), 1000},
        {"close frame right after the upgrade", rawCloseFrame(1001), 1001, true},
        {"frame declared over the message limit", rawFrameHeader(0x1, 4096), 1009},
        {"reserved opcode", rawServerFrame(0x3, ""), 1002},
        {"invalid UTF-8 in a text frame", rawServerFrame(0x1, "ok \xc3\x28"), 1007},
        {"invalid UTF-8 across two fragments", fragment(0x01, "ok \xc3") + fragment(0x80, "\x28"), 1007},
        {"continuation without a message", rawServerFrame(0x0, "x"), 1002},
        {"new message inside a fragmented one", fragment(0x01, "a") + rawServerFrame(0x1, "b"), 1002},
        {"fragmented control frame", fragment(0x09, "p"), 1002},
        {"masked frame", std::string("\x81\x81\x01\x02\x03\x04\x60", 7), 1002},
        {"length not in its shortest form", std::string("\x81\x7e\x00\x02ok", 6), 1002},
        {"reserved bit set", fragment(0xC1, "ok"), 1002},
        {"close frame of one byte", rawServerFrame(0x8, "\x03"), 1002},
        {"close frame with a reserved code", rawCloseFrame(1005), 1002},
        {"close frame with a code above 4999", rawCloseFrame(5000), 1002},
        {"close frame with the largest code", rawCloseFrame(65535), 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRecords();
        // The double stops answering first, so the client's close frame stays unanswered.
        const auto misbehave = [&c](const DoubleConnectionPtr& conn) {
            // goRaw makes the double stop speaking WebSocket before it sends the frame, so the
            // client's close frame gets no answer.
            conn->goRaw();
            conn->sendRaw(c.frame);
        };
        // In the rightAfterUpgrade case the frame goes out from the open handler, before the test
        // thread has done anything; otherwise it is sent after connect returns.
        server.setOpenHandler(c.rightAfterUpgrade ? WorkstationDouble::OpenHandler(misbehave) : nullptr);
        SessionRecorder rec;
        SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
        rec.attach(*session);
        ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
        if (!c.rightAfterUpgrade) {
            ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
            misbehave(server.openConnections().front());
        }
        ASSERT_TRUE(rec.waitForStatuses(2, 2s)) << "still connected";
        EXPECT_EQ(rec.snapshot(rec.statuses), (std::vector<Conn>{Conn::CONNECTED, Conn::DISCONNECTED}));
        EXPECT_EQ(session->getConnectionStatus(), Conn::DISCONNECTED);
        EXPECT_FALSE(session->send("after the end"));
        ASSERT_TRUE(server.waitForCloseCodes(1, 2s));
        EXPECT_EQ(server.closeCodes().front(), c.clientCloseCode);
        // Only the short grace period is left of the closing handshake.
        const auto start = std::chrono::steady_clock::now();
        session->disconnect();
        // A session that has already reported DISCONNECTED must not wait out the 30 s handshake
        // limit in disconnect.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        // disconnect adds no third status after the one the peer's fault caused.
        EXPECT_EQ(rec.snapshot(rec.statuses).size(), 2u);
    }
}

TEST_F(PlainSessionTest, DisconnectEndsAtOnceWhenThePeerAnswersTheCloseFrameWithTcp) {
    FastTransportTuning knobs(realHandshakeLimit());
    for (RawCloseAnswer answer : {RawCloseAnswer::Fin, RawCloseAnswer::Reset}) {
        SCOPED_TRACE(static_cast<int>(answer));
        server.clearRecords();
        SessionRecorder rec;
        SessionHandle session("127.0.0.1", server.port(), Flags::NONE);
        rec.attach(*session);
        ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
        ASSERT_TRUE(server.waitForOpenConnections(1, 2s));
        const auto conn = server.openConnections().front();
        // The double answers the client's close frame only at the TCP level, with FIN or RST, and
        // never with a WebSocket close frame.
        conn->goRaw(answer);
        // Written after the switch: once it arrives, the double no longer speaks WebSocket.
        conn->sendRaw(rawServerFrame(0x1, "raw now"));
        ASSERT_TRUE(rec.waitForTexts(1));
        const auto start = std::chrono::steady_clock::now();
        session->disconnect();
        // Either TCP answer must end disconnect well before the 30 s handshake limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        // The double records only the client's normal close code 1000.
        EXPECT_EQ(server.closeCodes(), (std::vector<std::uint16_t>{1000}));
        EXPECT_EQ(rec.snapshot(rec.statuses), (std::vector<Conn>{Conn::CONNECTED, Conn::DISCONNECTED}));
    }
}
