// Queries of the session: settings, identity and protocol version, status, job list and job
// information, and the WebSocket connections of the workstation's server.

#include "varnel_link_json/link_json_session.h"

#include "json_common/configuration/device/workstation_info_json.h"
#include "json_common/configuration/settingsset_json.h"
#include "json_common/logging/errorobject_json.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/link_json_session_detail.h"

#include <boost/json/value_from.hpp>

namespace json = boost::json;

namespace {

// Builds the smallest request the workstation accepts: {"do": path}.
json::object pathRequest(std::string_view path) {
    json::object request;
    request["do"] = path;
    return request;
}

// The reply's value under `key` when the reply succeeded and the value has the expected kind.
template <typename Check>
std::expected<const json::value*, ErrorObject> replyMember(const json::object& reply, std::string_view key,
                                                           Check isKind) {
    // A failed reply returns its own error first, so the kind check only ever applies to
    // successful replies. For example, a successful reply whose "jobs" is an object, not an array,
    // gives "incomplete json object received".
    if (!LinkJsonSession::wasSuccessful(reply)) {
        return std::unexpected(LinkJsonSession::getError(reply));
    }
    const json::value* value = reply.if_contains(key);
    if (value == nullptr || !isKind(*value)) {
        return std::unexpected(session_detail::jsonMalformed("incomplete json object received"));
    }
    return value;
}

// Kind checks passed to replyMember.
const auto isObject = [](const json::value& value) {
    return value.is_object();
};
const auto isArray = [](const json::value& value) {
    return value.is_array();
};

} // namespace

// Only string, bool, int64 and double values are copied into the set. Nulls, arrays, objects and
// numbers that Boost.JSON keeps as uint64 are left out without an error.
std::expected<SettingsSet, ErrorObject> LinkJsonSession::getAllSettings() {
    const json::object reply = sendRequest(pathRequest("/settings/get"), -1);
    const auto settings = replyMember(reply, "settings", isObject);
    if (!settings) {
        return std::unexpected(settings.error());
    }
    SettingsSet set;
    for (const auto& member : (*settings)->get_object()) {
        const json::value& value = member.value();
        // The key is viewed in place rather than copied, because it is only used to index the set.
        const std::string_view name(member.key().data(), member.key().size());
        if (value.is_string()) {
            set[name] = std::string_view(value.get_string());
        } else if (value.is_bool()) {
            set[name] = value.get_bool();
        } else if (value.is_int64()) {
            // Kept whole: the workstation has settings beyond the 32-bit range.
            set[name] = value.get_int64();
        } else if (value.is_double()) {
            set[name] = value.get_double();
        }
    }
    return set;
}

// The settings are taken by reference because updateSettingsVector writes each setting's outcome
// back into them. The raw reply is returned as well.
json::object LinkJsonSession::updateSettings(SettingsSet& settings) {
    json::object request = pathRequest("/settings/set");
    request["settings"] = json::value_from(settings);
    json::object reply = sendRequest(request, -1);
    updateSettingsVector(reply, settings);
    return reply;
}

// When the reply carries a "settings" object, each setting is marked from its own entry, and
// settings without a readable entry are left unchanged. Otherwise every setting is marked failed
// with the reply's overall error.
void LinkJsonSession::updateSettingsVector(const json::object& reply, SettingsSet& settings) {
    const json::value* results = reply.if_contains("settings");
    if (results != nullptr && results->is_object()) {
        for (auto& [name, setting] : settings) {
            const json::value* result = results->get_object().if_contains(name);
            if (result == nullptr || !result->is_object()) {
                continue;
            }
            const json::value* status = result->get_object().if_contains("status");
            if (status == nullptr || !status->is_string()) {
                continue;
            }
            // Only the exact status "SUCCESS" counts as applied. Any other string records that
            // entry's error as the failure reason.
            const bool applied = status->get_string() == "SUCCESS";
            setting.setSuccessfullyUpdated(applied);
            if (!applied) {
                setting.setUpdateFailureReason(getError(result->get_object()));
            }
        }
        return;
    }
    const ErrorObject reason = getError(reply);
    for (auto& [name, setting] : settings) {
        setting.setSuccessfullyUpdated(false);
        setting.setUpdateFailureReason(ErrorObject(reason));
    }
}

std::expected<WorkstationInfo, ErrorObject> LinkJsonSession::getWorkstationInfo() {
    const json::object reply = sendRequest(pathRequest("/id"), -1);
    const auto info = replyMember(reply, "workstation", isObject);
    if (!info) {
        return std::unexpected(info.error());
    }
    return session_detail::readAs<WorkstationInfo>(**info);
}

std::int64_t LinkJsonSession::getDeviceProtocolVersion() {
    std::lock_guard lock(protocolVersionMutex);
    // Asked for once under the mutex. The first answer, which is 0 when the workstation info could
    // not be read, is returned by every later call without a new request.
    if (!deviceProtocolVersion) {
        const auto info = getWorkstationInfo();
        deviceProtocolVersion = info ? static_cast<std::int64_t>(info->protocol_version) : 0;
    }
    return *deviceProtocolVersion;
}

std::expected<WorkstationStatus, ErrorObject> LinkJsonSession::getWorkstationStatus() {
    const json::object reply = sendRequest(pathRequest("/status"), -1);
    const auto status = replyMember(reply, "workstation_status", isObject);
    if (!status) {
        return std::unexpected(status.error());
    }
    return session_detail::readAs<WorkstationStatus>(**status);
}

std::expected<std::vector<JobInfo>, ErrorObject> LinkJsonSession::getJobInfoList(bool excludeFinished) {
    json::object request = pathRequest("/job/list");
    request["exclude_finished"] = excludeFinished;
    const json::object reply = sendRequest(request, -1);
    const auto jobs = replyMember(reply, "jobs", isArray);
    if (!jobs) {
        return std::unexpected(jobs.error());
    }
    std::vector<JobInfo> list;
    list.reserve((*jobs)->get_array().size());
    for (const json::value& element : (*jobs)->get_array()) {
        // A single unreadable element fails the whole list rather than leaving a shorter one.
        auto info = session_detail::readJobInfo(element);
        if (!info) {
            return std::unexpected(info.error());
        }
        list.push_back(std::move(*info));
    }
    return list;
}

std::expected<JobInfo, ErrorObject> LinkJsonSession::getJobInfo(AbstractMeasurementJob& job) {
    const std::string jobId = job.getLastJobInfo().job_id;
    // An unknown id is refused before any request is made.
    if (session_detail::isUnknownJobId(jobId)) {
        return std::unexpected(session_detail::jobIdNotFound("job", "job_id", jobId));
    }
    json::object request = pathRequest("/job/info");
    request["job_id"] = jobId;
    const json::object reply = sendRequest(request, -1);
    const auto member = replyMember(reply, "job_info", isObject);
    if (!member) {
        return std::unexpected(member.error());
    }
    auto read = session_detail::readJobInfo(**member);
    if (!read) {
        return std::unexpected(read.error());
    }
    JobInfo info = std::move(*read);
    // The workstation may answer with an unknown id inside job_info. That is reported as not
    // found, under the id that was asked for.
    if (session_detail::isUnknownJobId(info.job_id)) {
        return std::unexpected(session_detail::jobIdNotFound("job", "job_id", jobId));
    }
    return info;
}

std::expected<WebsocketConnectionInfo, ErrorObject> LinkJsonSession::getOwnConnectionInfo() {
    const json::object reply = sendRequest(pathRequest("/connection/id"), -1);
    // Describes the session's own WebSocket connection on the workstation.
    const auto connection = replyMember(reply, "connection", isObject);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    return session_detail::readAs<WebsocketConnectionInfo>(**connection);
}

std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> LinkJsonSession::getEcwConnectionList() {
    const json::object reply = sendRequest(pathRequest("/connection/list"), -1);
    const auto connections = replyMember(reply, "connections", isArray);
    if (!connections) {
        return std::unexpected(connections.error());
    }
    std::vector<WebsocketConnectionInfo> list;
    list.reserve((*connections)->get_array().size());
    // As with the job list, one unreadable connection fails the whole list.
    for (const json::value& element : (*connections)->get_array()) {
        auto connection = session_detail::readAs<WebsocketConnectionInfo>(element);
        if (!connection) {
            return std::unexpected(connection.error());
        }
        list.push_back(std::move(*connection));
    }
    return list;
}

ErrorObject LinkJsonSession::dropEcwConnection(const WebsocketConnectionInfo& connection) {
    json::object request = pathRequest("/connection/drop");
    // Only the connection's id is sent to the workstation.
    request["connection_id"] = connection.connection_id;
    const json::object reply = sendRequest(request, -1);
    return wasSuccessful(reply) ? ErrorObject() : getError(reply);
}
