/*
 * Lets boost::json::value_to build a WorkstationStatus by filling a default one through the shared
 * described-record reader.
 */
#include "varnel_link_json/workstationstatus.h"

#include "json_common/describedrecord_json.h"

namespace boost::json {

WorkstationStatus tag_invoke(value_to_tag<WorkstationStatus>, const value& source) {
    WorkstationStatus status;
    described_json_detail::readRecord(source, status);
    return status;
}

} // namespace boost::json
