// Settings, identity, protocol version, status, job list and connection queries against the double.

#include "sessiontestsupport.h"

#include "json_common/configuration/device/workstation_info.h"
#include "json_common/configuration/settingsset.h"
#include "varnel_link_json/jobs/common/jobinfo.h"

#include <boost/system/system_error.hpp>

namespace json = boost::json;

using SessionQueries = DoubleFixture;

// Runs the session's read and update queries against the workstation double that the fixture's
// connected() links it to. Each test loads the double with settings, identity, status, jobs or
// connections, or swaps in a responder for one request path. It then checks the session's returned
// value or error together with the requests the double recorded. Malformed or mistyped replies are
// expected back as error values, most of them JSON_MALFORMED.
TEST_F(SessionQueries, SettingsAreReadByKindAndKeptWhole) {
    LinkJsonSession& s = connected();
    station->setSettings(json::object{{"a", 1},
                                      {"b", 2.5},
                                      {"c", true},
                                      {"d", "x"},
                                      {"e", nullptr},
                                      {"f", json::array{1}},
                                      {"big", std::int64_t{5000000000}},
                                      {"huge", std::uint64_t{18446744073709551615u}}});
    auto settings = s.getAllSettings();
    ASSERT_TRUE(settings.has_value()) << settings.error().getMessageFormatted();
    // Eight values go in and five come back, the five read below; the null, the array and the
    // unsigned maximum, which no signed 64-bit integer can hold, are the three not kept.
    EXPECT_EQ(settings->size(), 5u);
    const SettingsSet& set = *settings;
    EXPECT_EQ(set["a"].getType(), Setting::Type::INT);
    EXPECT_EQ(set["a"].getIntValue(), 1);
    EXPECT_DOUBLE_EQ(set["b"].getDoubleValue(), 2.5);
    EXPECT_TRUE(set["c"].getBoolValue());
    EXPECT_EQ(set["d"].getStringValue(), "x");
    // 5000000000 needs more than 32 bits, so this shows the value is kept as a 64-bit integer
    // rather than cut down.
    EXPECT_EQ(set["big"].getIntValue(), 5000000000);

    // A success reply with no settings member must fail with the incomplete-object message instead
    // of giving an empty set.
    station->setResponder("/settings/get", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "SUCCESS"}};
    });
    const auto missing = s.getAllSettings();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().getMessageFormatted(), "json malformed: incomplete json object received");
}

TEST_F(SessionQueries, SettingsUpdateMarksEachSetting) {
    LinkJsonSession& s = connected();
    // "untouched" is left out of the reply by the responder below, as a workstation may do.
    station->setResponder("/settings/set", [](const json::object& request, const DoubleConnectionPtr&) {
        json::object results;
        // Answers key by key from the request: refused gets a failed entry with an error,
        // untouched gets no entry, and every other key succeeds.
        for (const auto& member : request.at("settings").as_object()) {
            if (member.key() == "refused") {
                results[member.key()] = json::object{
                    {"status", "FAILED"}, {"error", makeDoubleError("SETTINGS_NOT_APPLIED", "no")}};
            } else if (member.key() != "untouched") {
                results[member.key()] = json::object{{"status", "SUCCESS"}};
            }
        }
        return json::object{{"status", "SUCCESS"}, {"settings", results}};
    });
    SettingsSet set(
        {{"ok", Setting(std::int64_t{5000000000})}, {"refused", Setting(true)}, {"untouched", Setting("t")}});
    s.updateSettings(set);
    EXPECT_TRUE(set["ok"].successfullyUpdated());
    EXPECT_FALSE(set["refused"].successfullyUpdated());
    EXPECT_EQ(set["refused"].getUpdateFailureReason().getErrorCodeEnum(),
              ErrorCodeEnum::SETTINGS_NOT_APPLIED);
    // A setting the reply leaves out is not updated, yet unlike the refused one it carries no
    // failure reason.
    EXPECT_FALSE(set["untouched"].successfullyUpdated());
    EXPECT_TRUE(set["untouched"].getUpdateFailureReason().isNone());
    // The 64-bit value went out whole.
    EXPECT_EQ(station->requests("/settings/set").at(0).at("settings").at("ok").as_int64(), 5000000000);

    // A session built without a connection marks every setting of the set as failed with
    // CONNECTION_NOT_ESTABLISHED, overwriting the results of the update above.
    LinkJsonSession unconnected(nullptr);
    unconnected.updateSettings(set);
    for (const auto& [name, setting] : set) {
        EXPECT_FALSE(setting.successfullyUpdated()) << name;
        EXPECT_EQ(setting.getUpdateFailureReason().getErrorCodeEnum(),
                  ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED)
            << name;
    }
}

TEST_F(SessionQueries, ProtocolVersionIsAskedOncePerConnection) {
    LinkJsonSession& s = connected();
    json::object info = JsonWorkstation::defaultWorkstationInfo();
    info["protocol_version"] = 9;
    station->setWorkstationInfo(info);
    // The second call is answered from the kept value, so only one /id request reaches the double.
    EXPECT_EQ(s.getDeviceProtocolVersion(), 9);
    EXPECT_EQ(s.getDeviceProtocolVersion(), 9);
    EXPECT_EQ(station->requestCount("/id"), 1u);

    // Reconnecting drops the kept version, so the next call asks /id again.
    s.disconnect();
    ASSERT_TRUE(s.connect().isNone());
    // The responder below never replies, so the short time-out keeps the failing call to about 100
    // ms; the failure reads as version 0.
    s.setRequestTimeout(100ms);
    station->setResponder("/id",
                          [](const json::object&, const DoubleConnectionPtr&) { return std::nullopt; });
    EXPECT_EQ(s.getDeviceProtocolVersion(), 0); // the question timed out
    station->clearResponder("/id");
    EXPECT_EQ(s.getDeviceProtocolVersion(), 0); // and is not asked again until the next disconnect
    // One request per connection: the first connection's and the one that timed out.
    EXPECT_EQ(station->requestCount("/id"), 2u);
}

TEST_F(SessionQueries, IdentityStatusAndJobList) {
    LinkJsonSession& s = connected();
    auto info = s.getWorkstationInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->serial_number, "KM3-DOUBLE-0001");

    station->addJobInfo(json::object{{"job_id", "job-finished"}, {"status", "FINISHED"}});
    station->addJobInfo(json::object{{"job_id", "job-running"}, {"status", "RUNNING"}});
    auto all = s.getJobInfoList(false);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 2u);
    // Jobs come back in the order the double holds them, so the running one is second.
    EXPECT_EQ((*all)[1].status, JobStatusEnum::RUNNING);
    auto open = s.getJobInfoList(true);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->size(), 1u);
    // Index 1 is the second list request, the one made with true, and it carries exclude_finished
    // as true.
    EXPECT_EQ(station->requests("/job/list").at(1).at("exclude_finished"), true);

    TestJob job;
    // getJobInfo takes the identifier it asks for from the job's last job info, set here by hand.
    JobInfo last;
    last.job_id = "job-running";
    job.setLastJobInfo(last);
    auto one = s.getJobInfo(job);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->status, JobStatusEnum::RUNNING);
    EXPECT_EQ(station->requests("/job/info").at(0).at("job_id"), "job-running");

    // A reply without jobs and a reply whose jobs is an object rather than an array are both
    // JSON_MALFORMED; the responder captures jobs by reference, which holds because it is called
    // within this loop pass.
    for (const json::value& jobs : {json::value(nullptr), json::value(json::object())}) {
        station->setResponder("/job/list", [&](const json::object&, const DoubleConnectionPtr&) {
            json::object reply{{"status", "SUCCESS"}};
            if (!jobs.is_null()) {
                reply["jobs"] = jobs;
            }
            return reply;
        });
        EXPECT_EQ(s.getJobInfoList(false).error().getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
    }
}

TEST_F(SessionQueries, UnreadableJobInformationIsAnErrorValue) {
    LinkJsonSession& s = connected();
    // Meta data values must be texts: a number cannot be read into the job information.
    const json::object unreadable{
        {"job_id", "job-odd-meta"}, {"status", "RUNNING"}, {"job_meta", {{"n", 1}}}};
    station->addJobInfo(unreadable);
    station->setResponder("/job/info", [unreadable](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "SUCCESS"}, {"job_info", unreadable}};
    });
    TestJob job;
    job.setJobId("job-odd-meta");

    std::expected<std::vector<JobInfo>, ErrorObject> list;
    // Each of the three calls must hand the reading failure back as a value, not throw it.
    EXPECT_NO_THROW(list = s.getJobInfoList(false));
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);

    std::expected<JobInfo, ErrorObject> one;
    EXPECT_NO_THROW(one = s.getJobInfo(job));
    ASSERT_FALSE(one.has_value());
    EXPECT_EQ(one.error().getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);

    ErrorObject waited;
    // Waiting for the job reads the same record and ends with the same error.
    EXPECT_NO_THROW(waited = s.waitForJobToFinish(job));
    EXPECT_EQ(waited.getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
}

TEST_F(SessionQueries, StatusRecordIsReadStrictly) {
    LinkJsonSession& s = connected();
    // The unknown member x is tolerated, and an uptime of 5.0 is read as the whole number 5.
    station->setWorkstationStatus(
        json::object{{"busy", false}, {"uptime", 5.0}, {"last_dc_calibration", ""}, {"x", 1}});
    auto status = s.getWorkstationStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->uptime, 5);
    EXPECT_FALSE(status->busy);

    // Three records that must each be refused: busy as a number, a fractional uptime of 5.5, and a
    // missing last_dc_calibration.
    for (const json::object& bad :
         {json::object{{"busy", 1}, {"uptime", 5}, {"last_dc_calibration", ""}},
          json::object{{"busy", true}, {"uptime", 5.5}, {"last_dc_calibration", ""}},
          json::object{{"busy", true}, {"uptime", 5}}}) {
        station->setWorkstationStatus(bad);
        const auto result = s.getWorkstationStatus();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
    }
}

TEST_F(SessionQueries, ConnectionsOfTheServer) {
    LinkJsonSession& s = connected();
    auto own = s.getOwnConnectionInfo();
    ASSERT_TRUE(own.has_value());
    // The double reports the target path and the loopback address for the session's own link.
    EXPECT_EQ(own->target, "/default");
    EXPECT_EQ(own->remote_addr, "127.0.0.1");

    // A second session makes the server's list hold two connections.
    auto other = makeSession();
    ASSERT_TRUE(other->connect().isNone());
    auto list = s.getEcwConnectionList();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 2u);

    WebsocketConnectionInfo target;
    // Picks the identifier that is not the session's own, so the drop targets the other session.
    for (const auto& connection : *list) {
        if (connection.connection_id != own->connection_id) {
            target.connection_id = connection.connection_id;
        }
    }
    EXPECT_TRUE(s.dropEcwConnection(target).isNone());
    const json::object drop = station->requests("/connection/drop").at(0);
    // Only these three members are sent; nothing else of the target handle goes into the request.
    EXPECT_EQ(drop.size(), 3u); // do, connection_id, request_id
    EXPECT_EQ(drop.at("connection_id").as_string(), target.connection_id);
    // The other session must see its link closed by the server's drop.
    EXPECT_TRUE(waitUntil(
        [&] { return other->getConnectionStatus() == VarnelLinkConnectionStatusEnum::DISCONNECTED; }));
    other->disconnect();

    // A remote_port of 3000000000 is larger than a port or a signed 32-bit integer can hold, and
    // the whole record is refused as malformed.
    station->setResponder("/connection/id", [](const json::object&, const DoubleConnectionPtr&) {
        return json::object{{"status", "SUCCESS"},
                            {"connection", json::object{{"connection_id", "1"},
                                                        {"connected_since", ""},
                                                        {"remote_addr", ""},
                                                        {"remote_port", 3000000000u},
                                                        {"target", ""},
                                                        {"user_agent", ""},
                                                        {"using_tls", false}}}};
    });
    EXPECT_EQ(s.getOwnConnectionInfo().error().getErrorCodeEnum(), ErrorCodeEnum::JSON_MALFORMED);
}
