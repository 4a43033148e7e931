/*
 * Lets boost::json::value_to build a WebsocketConnectionInfo by filling a default-constructed
 * record with readRecord, member by member.
 */
#include "varnel_link_json/websocketconnectioninfo.h"

#include "json_common/describedrecord_json.h"

namespace boost::json {

WebsocketConnectionInfo tag_invoke(value_to_tag<WebsocketConnectionInfo>, const value& source) {
    WebsocketConnectionInfo info;
    described_json_detail::readRecord(source, info);
    return info;
}

} // namespace boost::json
