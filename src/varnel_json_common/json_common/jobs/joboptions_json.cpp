/*
 * Converts JobOptions to and from JSON. Only true flags are written, and reading treats anything
 * but boolean true as false, so no input fails and the defaults round-trip through an empty
 * object.
 */
#include "json_common/jobs/joboptions_json.h"

namespace {

// The string "true" or the number 1 counts as false.
bool flagMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    return member != nullptr && member->is_bool() && member->get_bool();
}

} // namespace

JobOptions jobOptionsFromJson(const boost::json::object& object) {
    return JobOptions{flagMember(object, "bypass_queue"), flagMember(object, "discard_result_data")};
}

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const JobOptions& options) {
    object result;
    if (options.bypass_queue) {
        result["bypass_queue"] = true;
    }
    if (options.discard_result_data) {
        result["discard_result_data"] = true;
    }
    target = std::move(result);
}

// An array or null source gives the defaults.
JobOptions tag_invoke(value_to_tag<JobOptions>, const value& source) {
    if (const auto* object = source.if_object()) {
        return jobOptionsFromJson(*object);
    }
    return JobOptions{};
}

} // namespace boost::json
