// The identity request without a session: one HTTP GET of "/id", read as the workstation's information.

#include "varnel_link_json/link_json_session.h"

#include "json_common/configuration/device/workstation_info_json.h"
#include "json_common/logging/errorobject_json.h"
#include "varnel_link_json/httpfetcher.h"
#include "varnel_link_json/incomingjson.h"
#include "varnel_link_json/link_json_session_detail.h"

namespace json = boost::json;

// Static and blocking: fetches "/id" over HTTP within `timeout` and reads the reply as the
// workstation's information, returning each failure as an error value.
std::expected<WorkstationInfo, ErrorObject> LinkJsonSession::id(std::string_view host, std::string_view port,
                                                                std::chrono::milliseconds timeout) {
    // A library callback thread is refused before any network work, because the fetch blocks that
    // thread until the reply or the time-out.
    if (auto refused = refuseOnCallbackThread("id")) {
        return std::unexpected(std::move(*refused));
    }
    auto body = HttpFetcher::getJson("/id", host, port, timeout);
    if (!body) {
        return std::unexpected(body.error());
    }
    boost::system::error_code ec;
    // Parse failures are reported through `ec` and become a malformed-JSON error.
    const json::value value = parseIncomingJson(*body, ec);
    if (ec) {
        return std::unexpected(session_detail::jsonMalformed(ec.what()));
    }
    if (!value.is_object()) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::JSON_OBJECT_EXPECTED,
                                           defaultErrorMessage(ErrorCodeEnum::JSON_OBJECT_EXPECTED)));
    }
    const json::object& reply = value.get_object();
    // A missing or non-string status is malformed; any string other than "SUCCESS" means the reply
    // carries the workstation's own error, which getError reads.
    const json::value* status = reply.if_contains("status");
    if (status == nullptr || !status->is_string()) {
        return std::unexpected(session_detail::jsonMalformed("status"));
    }
    if (status->get_string() != "SUCCESS") {
        return std::unexpected(getError(reply));
    }
    const json::value* workstation = reply.if_contains("workstation");
    if (workstation == nullptr || !workstation->is_object()) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::PROPERTY_OBJECT_MISSING,
                                           defaultErrorMessage(ErrorCodeEnum::PROPERTY_OBJECT_MISSING),
                                           "workstation"));
    }
    // readAs turns a throwing conversion into a JSON_MALFORMED error, or into OUT_OF_MEMORY on
    // bad_alloc.
    return session_detail::readAs<WorkstationInfo>(*workstation);
}
