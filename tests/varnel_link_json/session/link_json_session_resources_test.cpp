// Stored files both ways: chunked uploads and reads, the one-frame download, downloads into local files.

#include "sessiontestsupport.h"

#include <boost/beast/core/detail/base64.hpp>
#include <boost/json/serialize.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

// Tests how a session moves stored resources to and from the workstation double. Uploads go
// through a create request and then append requests whose data is base64 text. Reads go through
// get requests with offset and limit. Full downloads go through a download request whose content
// arrives as a separate binary frame. The later tests hold, time out, cancel or lose such
// downloads and check that each later download still receives only its own frame; the helpers in
// the anonymous namespaces build byte patterns, temporary directories and files, and
// SessionResources adds a fresh connection with a fixed download time-out.
std::vector<char> pattern(std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Bytes depend on their position, so a chunk sent or read at the wrong offset shows up as
        // a mismatch; for example i = 1 gives 7, and i = 251 gives 1757 + 1 = 1758, which masked
        // to 0xff is 222.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

class TempDir {
public:
    // The process id plus a counter kept per process keeps apart the directories of concurrent
    // test processes and of several TempDirs in one test.
    TempDir()
        : path(fs::temp_directory_path() /
               ("varnel-session-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))) {
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload keeps a removal failure from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;

private:
    static inline int counter = 0;
};

void writeFile(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream file(path, std::ios::binary);
    // Binary mode writes the bytes unchanged; an empty vector leaves an empty file.
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads every byte of the file into the string; a file that cannot be opened gives an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

class SessionResources : public DoubleFixture {
protected:
    // A new connection, the workstation's downloads as by default, the download time-out 2 s.
    LinkJsonSession& reconnectedForDownloads() {
        // Drops any responder an earlier loop pass installed, so downloads are answered the
        // double's default way, and empties the request log so counts start at zero.
        station->clearResponder("/WAVE/download");
        station->clearRequests();
        LinkJsonSession& s = connected();
        LinkJsonSessionTestAccess::setDownloadTimeout(s, 2000ms);
        return s;
    }
};

TEST_F(SessionResources, AppendCutsDataIntoChunksAndStopsAtTheFirstRefusal) {
    LinkJsonSession& s = connected();
    Resource wave = s.createResource(ResourceTypeEnum::WAVE, "w");
    ASSERT_TRUE(wave.isValid());
    EXPECT_EQ(station->requests("/WAVE/create").at(0).at("name"), "w");

    // An empty append succeeds without sending any append request.
    EXPECT_TRUE(s.appendToResource(wave, {}).isNone());
    EXPECT_EQ(station->requestCount("/WAVE/append"), 0u);

    // 393217 bytes is one full chunk of 393216 plus one byte; 393216 is a multiple of three, so
    // the first chunk encodes to 393216 / 3 * 4 = 524288 base64 characters with no padding, and
    // the lone last byte encodes to four characters ending in ==.
    const std::vector<char> data = pattern(393217);
    EXPECT_TRUE(s.appendToResource(wave, data).isNone());
    const auto appends = station->requests("/WAVE/append");
    ASSERT_EQ(appends.size(), 2u);
    const std::string first(appends[0].at("data").as_string());
    const std::string second(appends[1].at("data").as_string());
    EXPECT_EQ(first.size(), 524288u);
    EXPECT_EQ(first.find('='), std::string::npos);
    EXPECT_EQ(second.size(), 4u);
    EXPECT_EQ(second.substr(2), "==");
    // The double decodes and joins the chunks, and the stored content must equal the input byte
    // for byte.
    EXPECT_EQ(station->resourceContent(wave.getId()), std::string(data.begin(), data.end()));

    int calls = 0;
    station->setResponder("/WAVE/append", [&](const json::object&, const DoubleConnectionPtr&) {
        return ++calls == 2 ? json::object{{"status", "FAILED"},
                                           {"error", makeDoubleError("RESOURCE_NOT_WRITABLE", "no")}}
                            : json::object{{"status", "SUCCESS"}};
    });
    // A megabyte makes three chunks (393216, 393216, 262144); the refused second stops the upload,
    // so the third is never sent and the refusal's code is returned.
    EXPECT_EQ(s.appendToResource(wave, pattern(1048576)).getErrorCodeEnum(),
              ErrorCodeEnum::RESOURCE_NOT_WRITABLE);
    EXPECT_EQ(calls, 2);
}

TEST_F(SessionResources, UploadFromFile) {
    LinkJsonSession& s = connected();
    TempDir dir;
    // 5242880 bytes is 13 full chunks of 393216 (5111808 bytes) plus 131072, hence 14 appends
    // after one create.
    const std::vector<char> data = pattern(5242880);
    writeFile(dir.path / "data.bin", data);
    // An empty name makes the file's own name the resource's name.
    Resource uploaded =
        s.createResourceFromFile(ResourceTypeEnum::FIRMWARE_UPDATE, dir.path / "data.bin", "");
    ASSERT_TRUE(uploaded.isValid());
    EXPECT_EQ(uploaded.getName(), "data.bin");
    EXPECT_EQ(station->requestCount("/FIRMWARE_UPDATE/create"), 1u);
    EXPECT_EQ(station->requestCount("/FIRMWARE_UPDATE/append"), 14u);
    EXPECT_EQ(station->resourceContent(uploaded.getId()), std::string(data.begin(), data.end()));

    // An empty file still creates the resource but sends no append.
    writeFile(dir.path / "empty.bin", {});
    station->clearRequests();
    EXPECT_TRUE(s.createResourceFromFile(ResourceTypeEnum::WAVE, dir.path / "empty.bin", "named").isValid());
    EXPECT_EQ(station->requestCount("/WAVE/create"), 1u);
    EXPECT_EQ(station->requestCount("/WAVE/append"), 0u);

    station->clearRequests();
    // The failure is printed to stderr as well as returned, so stderr is captured to check its
    // exact text.
    testing::internal::CaptureStderr();
    ErrorObject failure;
    EXPECT_FALSE(
        s.createResourceFromFile(ResourceTypeEnum::WAVE, dir.path / "missing.bin", "", &failure).isValid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Could not open file: " + (dir.path / "missing.bin").string() + "\n");
    EXPECT_EQ(failure.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
    // No request at all was sent, so the file is opened before the resource is created.
    EXPECT_TRUE(station->requestTexts().empty());

    // A directory is refused before anything is created.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.createResourceFromFile(ResourceTypeEnum::WAVE, dir.path, "", &failure).isValid());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
    EXPECT_TRUE(station->requestTexts().empty());
}

TEST_F(SessionResources, UploadFailingPartWayDeletesThePartialResource) {
    LinkJsonSession& s = connected();
    TempDir dir;
    writeFile(dir.path / "data.bin", pattern(1048576));
    // One case fails while reading the file; the other fails when the workstation refuses the
    // second of the three appends of a megabyte.
    struct Case {
        fs::path file;
        bool refuseSecondAppend;
        ErrorCodeEnum code;
    };
    const Case cases[] = {
        // Opens, then fails on the first read.
        {"/proc/self/mem", false, ErrorCodeEnum::FILE_COULD_NOT_BE_READ},
        {dir.path / "data.bin", true, ErrorCodeEnum::RESOURCE_NOT_WRITABLE},
    };
    for (const Case& c : cases) {
        station->clearRequests();
        int appends = 0;
        station->setResponder(
            "/WAVE/append",
            [&](const json::object&, const DoubleConnectionPtr&) -> std::optional<json::object> {
                if (c.refuseSecondAppend && ++appends == 2) {
                    return json::object{{"status", "FAILED"},
                                        {"error", makeDoubleError("RESOURCE_NOT_WRITABLE", "no")}};
                }
                return json::object{{"status", "SUCCESS"}};
            });
        ErrorObject failure;
        // Either way the session deletes the resource it created, so the double is left holding
        // none.
        const Resource result = s.createResourceFromFile(ResourceTypeEnum::WAVE, c.file, "partial", &failure);
        EXPECT_FALSE(result.isValid()) << c.file;
        EXPECT_EQ(failure.getErrorCodeEnum(), c.code) << c.file;
        EXPECT_EQ(station->requestCount("/WAVE/create"), 1u) << c.file;
        EXPECT_EQ(station->requestCount("/WAVE/delete"), 1u) << c.file;
        EXPECT_EQ(station->resourceCount(), 0u) << c.file;
    }
}

TEST_F(SessionResources, ChunkedReadsFollowOffsetLimitAndTotalSize) {
    LinkJsonSession& s = connected();
    const std::vector<char> data = pattern(1000000);
    // A million bytes is read in pieces of at most 393216: offsets 0, 393216 and 786432, the last
    // limit being 1000000 - 786432 = 213568.
    const Resource big(
        station->addResource(json::object{{"type", "DEBUG_INFO"}}, std::string(data.begin(), data.end())),
        ResourceTypeEnum::DEBUG_INFO);
    std::vector<char> read{'p', 'r', 'e', 'f', 'x'};
    // Limit 0 and offset 0 read the whole resource, and the bytes are appended after what the
    // vector already holds, so the five-byte prefix stays.
    EXPECT_TRUE(s.retrieveResource(big, read, 0, 0).isNone());
    EXPECT_EQ(std::vector<char>(read.begin() + 5, read.end()), data);
    EXPECT_EQ(std::string(read.begin(), read.begin() + 5), "prefx");
    const auto gets = station->requests("/DEBUG_INFO/get");
    ASSERT_EQ(gets.size(), 3u);
    const std::pair<std::uint64_t, std::uint64_t> expected[] = {
        {0, 393216}, {393216, 393216}, {786432, 213568}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gets[i].at("offset").to_number<std::uint64_t>(), expected[i].first) << i;
        EXPECT_EQ(gets[i].at("limit").to_number<std::uint64_t>(), expected[i].second) << i;
    }

    const Resource small(station->addResource(json::object{{"type", "WAVE"}}, std::string(120, 'x')),
                         ResourceTypeEnum::WAVE);
    std::vector<char> part;
    // Limit 100 from offset 50 of a 120-byte resource yields only the 70 bytes left, in one get.
    EXPECT_TRUE(s.retrieveResource(small, part, 100, 50).isNone());
    EXPECT_EQ(part.size(), 70u);
    EXPECT_EQ(station->requestCount("/WAVE/get"), 1u);

    std::vector<char> none;
    // Offset 200 lies past the 120 bytes, and the call fails before anything is added to the
    // vector.
    const ErrorObject beyond = s.retrieveResource(small, none, 0, 200);
    EXPECT_EQ(beyond.getMessageFormatted(), "an unexpected exception occured: offset beyond resource size");
    EXPECT_TRUE(none.empty());
}

TEST_F(SessionResources, ChunkReadRepliesThatCannotProgressOrAreMalformed) {
    LinkJsonSession& s = connected();
    const Resource wave("res-1", ResourceTypeEnum::WAVE);
    struct Case {
        json::object reply;
        ErrorCodeEnum code;
    };
    const std::vector<char> megabyte = pattern(1048576);
    // encoded_size gives the room needed, and encode returns the count of characters written, to
    // which the string is cut.
    std::string encoded(boost::beast::detail::base64::encoded_size(megabyte.size()), '\0');
    encoded.resize(boost::beast::detail::base64::encode(encoded.data(), megabyte.data(), megabyte.size()));
    // Builds a success reply; a null total leaves resource_total_size out altogether.
    const auto reply = [](json::value data, json::value total) {
        json::object object{{"status", "SUCCESS"}, {"data", std::move(data)}};
        if (!total.is_null()) {
            object["resource_total_size"] = std::move(total);
        }
        return object;
    };
    // Four base64 characters carry three bytes, so QUJD with a total of 2 exceeds the resource,
    // and the encoded megabyte exceeds the limit of 100; a missing, negative or fractional total,
    // or data that is not a string, is JSON_MALFORMED, while data the decoder cannot take whole is
    // RESOURCE_CONTENT_INVALID.
    const Case cases[] = {
        // No bytes while bytes are due: the same request would be answered the same way for ever.
        {reply("", 100), ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
        {reply("QUJD", nullptr), ErrorCodeEnum::JSON_MALFORMED},
        {reply(5, 100), ErrorCodeEnum::JSON_MALFORMED},
        {reply("QUJD", -1), ErrorCodeEnum::JSON_MALFORMED},
        {reply("QUJD", 0.5), ErrorCodeEnum::JSON_MALFORMED},
        // More than was asked for (limit 100), or than the resource holds, is never returned.
        {reply(json::string(encoded), 2000000), ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
        {reply("QUJD", 2), ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
        // Not whole base64: never decoded up to the foreign character and returned as shorter content.
        {reply("QUJD!UJD", 100), ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
        {reply("QUJDQ", 100), ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
        {reply("QU=D", 100), ErrorCodeEnum::RESOURCE_CONTENT_INVALID},
    };
    // Each case must fail after its single get request and leave the output vector empty, so no
    // partial content escapes.
    for (const Case& c : cases) {
        station->clearRequests();
        // The responder captures c by reference, which holds because it is replaced on the next
        // pass before c changes.
        station->setResponder("/WAVE/get",
                              [&](const json::object&, const DoubleConnectionPtr&) { return c.reply; });
        std::vector<char> data;
        EXPECT_EQ(s.retrieveResource(wave, data, 100, 0).getErrorCodeEnum(), c.code)
            << json::serialize(c.reply);
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(station->requestCount("/WAVE/get"), 1u);
    }
}

TEST_F(SessionResources, FullDownloadAsOneFrame) {
    LinkJsonSession& s = connected();
    const std::string content(100000, 'z');
    Resource resource(station->addResource(json::object{{"type", "WAVE"}}, content), ResourceTypeEnum::WAVE);

    // The double sends the binary frame either before or after the text reply, and the download
    // must succeed in both orders.
    for (const bool frameFirst : {false, true}) {
        station->setDownloadFrameFirst(frameFirst);
        std::string received;
        EXPECT_TRUE(s.retrieveFullResource(resource, received, 0).isNone()) << frameFirst;
        EXPECT_EQ(received, content);
    }
    // Size 0 on the handle: refreshed first.
    EXPECT_EQ(resource.getSize(), content.size());
    // Only the first pass refreshes the handle; after that its size is stored, so there is one
    // info request in all.
    EXPECT_EQ(station->requestCount("/WAVE/info"), 1u);

    station->clearRequests();
    std::string untouched = "keep";
    // A limit of 10 below the known size of 100000 is refused before any request is sent.
    const ErrorObject tooBig = s.retrieveFullResource(resource, untouched, 10);
    EXPECT_EQ(tooBig.getErrorCodeEnum(), ErrorCodeEnum::PARAMETER_VALUE_TOO_HIGH);
    EXPECT_EQ(tooBig.getMessageFormatted(), "parameter 'limit' is too high: '100000' > '10' must be false");
    EXPECT_TRUE(station->requestTexts().empty());

    Resource empty(station->addResource(json::object{{"type", "WAVE"}}, ""), ResourceTypeEnum::WAVE);
    // An empty resource succeeds with the output emptied and no download request sent.
    EXPECT_TRUE(s.retrieveFullResource(empty, untouched, 0).isNone());
    EXPECT_TRUE(untouched.empty());
    EXPECT_EQ(station->requestCount("/WAVE/download"), 0u);
}

TEST_F(SessionResources, FullDownloadsOnTwoThreadsEachGetTheirOwnFrame) {
    LinkJsonSession& s = connected();
    Resource a(station->addResource(json::object{{"type", "WAVE"}}, std::string(5000, 'a')),
               ResourceTypeEnum::WAVE);
    Resource b(station->addResource(json::object{{"type", "WAVE"}}, std::string(7000, 'b')),
               ResourceTypeEnum::WAVE);
    // The 100 ms delay makes the two downloads overlap, and their contents differ, so a frame
    // handed to the wrong call would show in the comparisons.
    station->setReplyDelay("/WAVE/download", 100ms);
    for (int round = 0; round < 3; ++round) {
        std::string ca;
        std::string cb;
        auto fa = std::async(std::launch::async, [&] { return s.retrieveFullResource(a, ca, 0); });
        auto fb = std::async(std::launch::async, [&] { return s.retrieveFullResource(b, cb, 0); });
        EXPECT_TRUE(fa.get().isNone());
        EXPECT_TRUE(fb.get().isNone());
        EXPECT_EQ(ca, std::string(5000, 'a'));
        EXPECT_EQ(cb, std::string(7000, 'b'));
    }
}

TEST_F(SessionResources, MissingFrameTimesOutAndLossFailsTheDownload) {
    LinkJsonSession& s = connected();
    // The double accepts the download but never sends its frame, so the wait runs until the 150 ms
    // time-out.
    LinkJsonSessionTestAccess::setDownloadTimeout(s, 150ms);
    Resource resource(station->addResource(json::object{{"type", "WAVE"}}, "abc"), ResourceTypeEnum::WAVE);
    station->setDownloadFrameSuppressed(true);
    std::string content;
    EXPECT_EQ(s.retrieveFullResource(resource, content, 0).getErrorCodeEnum(),
              ErrorCodeEnum::OPERATION_TIMED_OUT);
    // The limit grows by a second per 250 kB: a large resource on a slow link is not given up early.
    Resource large(station->addResource(json::object{{"type", "WAVE"}}, std::string(250000, 'l')),
                   ResourceTypeEnum::WAVE);
    const auto started = std::chrono::steady_clock::now();
    // With a 150 ms base and 250000 bytes the grown limit is 150 + 1000 = 1150 ms, so at least a
    // second passes before the time-out.
    EXPECT_EQ(s.retrieveFullResource(large, content, 0).getErrorCodeEnum(),
              ErrorCodeEnum::OPERATION_TIMED_OUT);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms);

    LinkJsonSessionTestAccess::setDownloadTimeout(s, 5000ms);
    auto pending =
        std::async(std::launch::async, [&] { return s.retrieveFullResource(resource, content, 0); });
    // Three download requests: the two that timed out above plus this one, since the log was not
    // cleared.
    ASSERT_TRUE(station->waitForRequests("/WAVE/download", 3, 2s));
    // Closing every connection while the download waits must end it with CONNECTION_WAS_CLOSED,
    // not a time-out.
    station->dropAll();
    EXPECT_EQ(pending.get().getErrorCodeEnum(), ErrorCodeEnum::CONNECTION_WAS_CLOSED);
}

TEST_F(SessionResources, FramesOfEndedDownloadsAndFramesOfTheWrongSizeAreNeverReturned) {
    LinkJsonSession& s = connected();
    Resource a(station->addResource(json::object{{"type", "WAVE"}}, std::string(300, 'a')),
               ResourceTypeEnum::WAVE);
    Resource b(station->addResource(json::object{{"type", "WAVE"}}, std::string(300, 'b')),
               ResourceTypeEnum::WAVE);
    // Both handles get their size first, so the downloads below send no info request.
    ASSERT_TRUE(s.getUpdatedResourceInfo(a).isNone());
    ASSERT_TRUE(s.getUpdatedResourceInfo(b).isNone());

    // a's frame comes only after its download has timed out, just when b waits for its own.
    LinkJsonSessionTestAccess::setDownloadTimeout(s, 100ms);
    station->setDownloadFrameSuppressed(true);
    std::string content;
    EXPECT_EQ(s.retrieveFullResource(a, content, 0).getErrorCodeEnum(), ErrorCodeEnum::OPERATION_TIMED_OUT);
    LinkJsonSessionTestAccess::setDownloadTimeout(s, 5000ms);
    // b's responder first sends a's late frame, of the same 300-byte size as b's; it must not be
    // returned to b, which must still get its own.
    station->setResponder("/WAVE/download", [](const json::object&, const DoubleConnectionPtr& connection) {
        connection->sendBinary(std::string(300, 'a'));
        connection->sendBinary(std::string(300, 'b'));
        return json::object{{"status", "SUCCESS"}};
    });
    EXPECT_TRUE(s.retrieveFullResource(b, content, 0).isNone());
    EXPECT_EQ(content, std::string(300, 'b'));

    // A frame ten times the declared size.
    station->setResponder("/WAVE/download", [](const json::object&, const DoubleConnectionPtr& connection) {
        connection->sendBinary(std::string(3000, 'b'));
        return json::object{{"status", "SUCCESS"}};
    });
    EXPECT_EQ(s.retrieveFullResource(b, content, 0).getErrorCodeEnum(),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_TRUE(content.empty());
}

namespace {

// A WAVE resource holding `content`, its handle refreshed so that its size is known.
Resource storedWave(JsonWorkstation& station, LinkJsonSession& s, std::string content) {
    Resource resource(station.addResource(json::object{{"type", "WAVE"}}, std::move(content)),
                      ResourceTypeEnum::WAVE);
    // Refreshing gives the handle its size, so downloads of it send no info request first.
    EXPECT_TRUE(s.getUpdatedResourceInfo(resource).isNone());
    return resource;
}

// Two full downloads in a row, each of which must succeed with the resource's own content.
void expectTwoDownloads(LinkJsonSession& s, Resource& resource, const std::string& expected) {
    // Two rounds, so a stray frame left queued by an earlier download would show up in one of
    // them.
    for (int round = 0; round < 2; ++round) {
        std::string content;
        EXPECT_TRUE(s.retrieveFullResource(resource, content, 0).isNone()) << round;
        EXPECT_EQ(content, expected) << round;
    }
}

// How a download is given up: its reply not yet come (the reply timed out, or the caller cancelled), or
// the workstation's acceptance come and its frame not.
enum class GivenUp { ReplyTimedOut, CancelledBeforeReply, CancelledAfterAcceptance };

// Downloads `resource` while the workstation holds the download as `givenUp` says, until the client has
// given it up; returns the connection and the request identifier of the held download.
std::pair<DoubleConnectionPtr, json::value> giveUpHeldDownload(JsonWorkstation& station, LinkJsonSession& s,
                                                               Resource& resource, GivenUp givenUp) {
    // The responder hands the connection and request identifier out through this promise, so the
    // caller can later answer that request itself.
    std::promise<std::pair<DoubleConnectionPtr, json::value>> held;
    station.setResponder("/WAVE/download",
                         [&](const json::object& request,
                             const DoubleConnectionPtr& connection) -> std::optional<json::object> {
                             held.set_value({connection, request.at("request_id")});
                             if (givenUp == GivenUp::CancelledAfterAcceptance) {
                                 return json::object{{"status", "SUCCESS"}};
                             }
                             // No reply is sent, so the download stays unanswered.
                             return std::nullopt;
                         });
    std::string content;
    if (givenUp == GivenUp::ReplyTimedOut) {
        // A 50 ms request time-out makes the unanswered reply time out quickly, and it is set back
        // to 1000 ms afterwards.
        s.setRequestTimeout(50ms);
        EXPECT_EQ(s.retrieveFullResource(resource, content, 0).getErrorCodeEnum(),
                  ErrorCodeEnum::OPERATION_TIMED_OUT);
        s.setRequestTimeout(1000ms);
    } else {
        auto pending =
            std::async(std::launch::async, [&] { return s.retrieveFullResource(resource, content, 0); });
        EXPECT_TRUE(station.waitForRequests("/WAVE/download", 1, 2s));
        if (givenUp == GivenUp::CancelledAfterAcceptance) {
            // Cancelling only once the session has seen the acceptance covers a download whose
            // frame is still due.
            EXPECT_TRUE(waitUntil([&] { return LinkJsonSessionTestAccess::downloadAccepted(s); }));
        }
        // Cancelling must end the pending download with STOPPED_MANUALLY.
        s.cancelPendingOperations();
        EXPECT_EQ(pending.get().getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY);
    }
    station.clearResponder("/WAVE/download");
    // Waits for the responder's values if it has not run yet.
    return held.get_future().get();
}

} // namespace

TEST_F(SessionResources, WhatTheWorkstationSaysLateOfAGivenUpDownloadSettlesItsFrame) {
    enum class Late { Refusal, SuccessAndFrame };
    for (const GivenUp givenUp : {GivenUp::ReplyTimedOut, GivenUp::CancelledBeforeReply}) {
        for (const Late late : {Late::Refusal, Late::SuccessAndFrame}) {
            SCOPED_TRACE(testing::Message()
                         << "given up " << static_cast<int>(givenUp) << ", late " << static_cast<int>(late));
            // Each pass starts from a fresh connection with the default download responder and an
            // empty request log.
            LinkJsonSession& s = reconnectedForDownloads();
            Resource a = storedWave(*station, s, std::string(300, 'a'));
            Resource b = storedWave(*station, s, std::string(300, 'b'));

            // a's download is held unanswered until the client has given it up.
            const auto [connection, requestId] = giveUpHeldDownload(*station, s, a, givenUp);
            // The late answer goes out on the held connection under the identifier of the download
            // that was given up, either as a refusal or as a success followed by a frame of a's
            // size.
            if (late == Late::Refusal) {
                connection->sendText(
                    json::serialize(json::object{{"type", "REPLY"},
                                                 {"request_id", requestId},
                                                 {"status", "FAILED"},
                                                 {"error", makeDoubleError("ID_NOT_FOUND", "gone")}}));
            } else {
                connection->sendText(json::serialize(
                    json::object{{"type", "REPLY"}, {"request_id", requestId}, {"status", "SUCCESS"}}));
                connection->sendBinary(std::string(300, 'a'));
            }
            // Later downloads get their own frames, never a's, and none of them is dropped.
            expectTwoDownloads(s, b, std::string(300, 'b'));
        }
    }
}

TEST_F(SessionResources, AGivenUpDownloadThatTheWorkstationAcceptedOwnsTheNextFrameWhateverItsSize) {
    // Given up before its reply came (which then comes late) or after it; the handle up to date or older
    // than the resource, so that the late frame is not of the size the download declared.
    for (const GivenUp givenUp :
         {GivenUp::ReplyTimedOut, GivenUp::CancelledBeforeReply, GivenUp::CancelledAfterAcceptance}) {
        for (const bool staleHandle : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "given up " << static_cast<int>(givenUp) << ", stale handle " << staleHandle);
            LinkJsonSession& s = reconnectedForDownloads();
            Resource a = storedWave(*station, s, std::string(300, 'a'));
            Resource b = storedWave(*station, s, std::string(300, 'b'));
            // A stale handle declares 200 bytes while a holds 300, so its late frame does not
            // match the declared size.
            if (staleHandle) {
                a.size = 200;
            }

            // a's download is held: unanswered, or answered without its frame.
            const auto [heldConnection, heldId] = giveUpHeldDownload(*station, s, a, givenUp);
            std::string content;

            // While b waits: what is left of a (its late reply, its frame), then b's reply and frame.
            station->setResponder(
                "/WAVE/download", [&, heldConnection, heldId](const json::object& request,
                                                              const DoubleConnectionPtr& connection) {
                    if (givenUp != GivenUp::CancelledAfterAcceptance) {
                        heldConnection->sendText(json::serialize(
                            json::object{{"type", "REPLY"}, {"request_id", heldId}, {"status", "SUCCESS"}}));
                    }
                    heldConnection->sendBinary(std::string(300, 'a'));
                    connection->sendText(json::serialize(json::object{
                        {"type", "REPLY"}, {"request_id", request.at("request_id")}, {"status", "SUCCESS"}}));
                    connection->sendBinary(std::string(300, 'b'));
                    return std::nullopt;
                });
            // b must skip a's frame, whatever its size, and take its own.
            EXPECT_TRUE(s.retrieveFullResource(b, content, 0).isNone());
            EXPECT_EQ(content, std::string(300, 'b'));
            station->clearResponder("/WAVE/download");
            expectTwoDownloads(s, b, std::string(300, 'b'));
        }
    }
}

TEST_F(SessionResources, AFrameThatNeverComesCostsAtMostOneLaterDownload) {
    // The workstation accepts a download and never sends its frame, or never answers it at all.
    enum class Lost { AcceptedNeverSent, NeverAnswered };
    for (const Lost lost : {Lost::AcceptedNeverSent, Lost::NeverAnswered}) {
        for (const std::size_t nextSize : {300u, 500u}) {
            SCOPED_TRACE(testing::Message()
                         << "lost " << static_cast<int>(lost) << ", next size " << nextSize);
            station->clearResponder("/WAVE/download");
            LinkJsonSession& s = connected();
            Resource gone = storedWave(*station, s, std::string(300, 'l'));
            const std::string expected(nextSize, 'n');
            Resource next = storedWave(*station, s, expected);

            std::string content;
            if (lost == Lost::AcceptedNeverSent) {
                // The double accepts gone's download and withholds its frame until the download
                // times out at 100 ms.
                station->setDownloadFrameSuppressed(true);
                LinkJsonSessionTestAccess::setDownloadTimeout(s, 100ms);
                EXPECT_EQ(s.retrieveFullResource(gone, content, 0).getErrorCodeEnum(),
                          ErrorCodeEnum::OPERATION_TIMED_OUT);
                station->setDownloadFrameSuppressed(false);
            } else {
                // gone's download is never answered, and its reply times out.
                giveUpHeldDownload(*station, s, gone, GivenUp::ReplyTimedOut);
            }

            // An accepted download owns the next frame, whatever its size; of one never answered only a
            // frame of its size can be mistaken for its own. The next download then loses its frame (and
            // never gets another's bytes); the ones after it do not.
            if (lost == Lost::AcceptedNeverSent || nextSize == 300u) {
                LinkJsonSessionTestAccess::setDownloadTimeout(s, 1000ms);
                // This download's own frame is taken as gone's, so it times out with the output
                // left empty.
                EXPECT_EQ(s.retrieveFullResource(next, content, 0).getErrorCodeEnum(),
                          ErrorCodeEnum::OPERATION_TIMED_OUT);
                EXPECT_TRUE(content.empty());
            }
            LinkJsonSessionTestAccess::setDownloadTimeout(s, 5000ms);
            // With a long time-out, both later downloads must succeed with their own content.
            expectTwoDownloads(s, next, expected);
        }
    }
}

TEST_F(SessionResources, ADownloadThatFailsBeforeItsRequestIsSentCostsNoOtherItsFrame) {
    LinkJsonSession& s = connected();
    LinkJsonSessionTestAccess::setDownloadTimeout(s, 2000ms);
    Resource b = storedWave(*station, s, std::string(300, 'b'));
    // A handle whose identifier is not UTF-8 cannot be sent; its size is known, so no refresh goes first.
    Resource unsendable = b;
    unsendable.resource_id = "\xff\xfe";
    std::string content;
    EXPECT_EQ(s.retrieveFullResource(unsendable, content, 0).getErrorCodeEnum(),
              ErrorCodeEnum::JSON_MALFORMED);
    // No download request reached the double, and the two later downloads of b must still get
    // their frames.
    EXPECT_EQ(station->requestCount("/WAVE/download"), 0u);
    expectTwoDownloads(s, b, std::string(300, 'b'));

    // Without a connection nothing is sent either, and the next connection's downloads lose nothing.
    ASSERT_TRUE(s.disconnect().isNone());
    // Without a connection the download fails at once with CONNECTION_NOT_ESTABLISHED.
    EXPECT_EQ(s.retrieveFullResource(b, content, 0).getErrorCodeEnum(),
              ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED);
    ASSERT_TRUE(s.connect().isNone());
    expectTwoDownloads(s, b, std::string(300, 'b'));
}

TEST_F(SessionResources, DownloadToFileCreatesDirectoriesAndNeverEmptiesAnExistingFile) {
    LinkJsonSession& s = connected();
    TempDir dir;
    const std::vector<char> data = pattern(400000);
    Resource resource(
        station->addResource(json::object{{"type", "CALIB_MESH"}}, std::string(data.begin(), data.end())),
        ResourceTypeEnum::CALIB_MESH);
    const fs::path target = dir.path / "out" / "sub" / "file.bin";
    // The target's parent directories do not exist yet and are created by the download.
    EXPECT_TRUE(s.downloadResourceToFile(resource, target).isNone());
    EXPECT_EQ(readFile(target), std::string(data.begin(), data.end()));

    // A download that fails half-way leaves the earlier file as it was.
    int calls = 0;
    station->setResponder(
        "/CALIB_MESH/get",
        [&](const json::object&, const DoubleConnectionPtr&) -> std::optional<json::object> {
            // The first get returns three bytes of a declared 400000 and the second fails, so the
            // download breaks off after one chunk.
            if (++calls == 1) {
                return json::object{{"status", "SUCCESS"}, {"data", "QUJD"}, {"resource_total_size", 400000}};
            }
            return json::object{{"status", "FAILED"}, {"error", makeDoubleError("ID_NOT_FOUND", "gone")}};
        });
    EXPECT_EQ(s.downloadResourceToFile(resource, target).getErrorCodeEnum(), ErrorCodeEnum::ID_NOT_FOUND);
    EXPECT_EQ(readFile(target), std::string(data.begin(), data.end()));
    // Only file.bin is in the directory, so no partial or temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // A directory as the target: refused before anything is downloaded.
    station->clearRequests();
    // A directory as target is refused, and no get request is sent.
    EXPECT_EQ(s.downloadResourceToFile(resource, target.parent_path()).getErrorCodeEnum(),
              ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
    EXPECT_EQ(station->requestCount("/CALIB_MESH/get"), 0u);

    station->clearRequests();
    // A default-constructed handle is first refreshed through /UNDEFINED/info, which fails with
    // ID_NOT_FOUND, and no file is created.
    const ErrorObject unknown = s.downloadResourceToFile(Resource(), dir.path / "never.bin");
    EXPECT_EQ(unknown.getErrorCodeEnum(), ErrorCodeEnum::ID_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir.path / "never.bin"));
    EXPECT_EQ(station->requestCount("/UNDEFINED/info"), 1u);
}

TEST_F(SessionResources, ListingRefreshingAndDeleting) {
    LinkJsonSession& s = connected();
    const std::string id = station->addResource(json::object{{"type", "WAVE"}, {"name", "first"}}, "12345");
    station->addResource(json::object{{"type", "DEBUG_INFO"}}, "x");
    // Only the WAVE resource is listed, and the DEBUG_INFO one is left out.
    auto waves = s.getResourceList(ResourceTypeEnum::WAVE);
    ASSERT_TRUE(waves.has_value());
    ASSERT_EQ(waves->size(), 1u);
    EXPECT_EQ((*waves)[0].getName(), "first");
    EXPECT_EQ((*waves)[0].getSize(), 5u);
    EXPECT_EQ(station->requests("/WAVE/list").at(0).size(), 2u); // do and request_id only

    // An empty array and a value that is not an array both give an empty list rather than an
    // error.
    for (const json::value& resources : {json::value(json::array()), json::value("text")}) {
        station->setResponder("/WAVE/list", [&](const json::object&, const DoubleConnectionPtr&) {
            return json::object{{"status", "SUCCESS"}, {"resources", resources}};
        });
        auto list = s.getResourceList(ResourceTypeEnum::WAVE);
        ASSERT_TRUE(list.has_value());
        EXPECT_TRUE(list->empty());
    }

    Resource handle(id, ResourceTypeEnum::WAVE);
    EXPECT_TRUE(s.getUpdatedResourceInfo(handle).isNone());
    EXPECT_EQ(handle.getName(), "first");
    // An info reply about another resource_id is refused with the malformed-resource message and
    // leaves the handle's name as it was.
    station->setResponder("/WAVE/info", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "SUCCESS"},
                            {"resource", json::object{{"resource_id", "other"}, {"name", "x"}}}};
    });
    const ErrorObject mismatch = s.getUpdatedResourceInfo(handle);
    EXPECT_EQ(mismatch.getMessageFormatted(), "json malformed: resource");
    EXPECT_EQ(handle.getName(), "first");

    EXPECT_TRUE(s.deleteResource(handle).isNone());
    // The second delete finds nothing to delete.
    EXPECT_EQ(s.deleteResource(handle).getErrorCodeEnum(), ErrorCodeEnum::ID_NOT_FOUND);
    station->setResponder("/WAVE/create", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "FAILED"},
                            {"error", makeDoubleError("RESOURCE_CREATION_FAILED", "full")}};
    });
    ErrorObject failure;
    // A refused create gives an invalid handle and puts the workstation's code into the failure
    // argument.
    EXPECT_FALSE(s.createResource(ResourceTypeEnum::WAVE, "refused", &failure).isValid());
    EXPECT_EQ(failure.getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CREATION_FAILED);

    // A record the reader rejects is the malformed-reply error, as a value.
    station->setResponder("/WAVE/list", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "SUCCESS"},
                            {"resources", json::array{json::object{{"resource_id", "r"}, {"size", -1}}}}};
    });
    EXPECT_EQ(s.getResourceList(ResourceTypeEnum::WAVE).error().getErrorCodeEnum(),
              ErrorCodeEnum::JSON_MALFORMED);
}
