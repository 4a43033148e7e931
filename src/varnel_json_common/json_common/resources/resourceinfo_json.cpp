/*
 * Writes a ResourceInfo as a flat JSON object and reads it back, mapping the three enumerations
 * through their wire names and keeping the header as an untouched JSON value.
 */
#include "json_common/resources/resourceinfo_json.h"

#include "json_common/json_util.h"

namespace {

// Absent or non-text members give nothing; the caller picks the default.
std::optional<std::string_view> textMember(const boost::json::object& object, std::string_view key) {
    const auto* member = object.if_contains(key);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    return std::string_view(member->get_string());
}

} // namespace

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const ResourceInfo& info) {
    object result;
    result["resource_id"] = info.resource_id;
    // Values without a table name are written as the default names, so they read back as UNDEFINED
    // and DEFAULT.
    result["type"] = resourceTypeName(info.type).value_or("UNDEFINED");
    result["sub_type"] = resourceSubTypeName(info.sub_type).value_or("DEFAULT");
    // Anything other than JOB, including out-of-range values, is written as "CLIENT".
    result["created_by"] = info.created_by == ResourceCreatorEnum::JOB ? "JOB" : "CLIENT";
    result["job_id"] = info.job_id;
    result["name"] = info.name;
    result["created"] = info.created;
    result["updated"] = info.updated;
    result["size"] = info.size;
    result["header"] = info.header ? *info.header : value(nullptr);
    target = std::move(result);
}

ResourceInfo tag_invoke(value_to_tag<ResourceInfo>, const value& source) {
    ResourceInfo info;
    const auto* object = source.if_object();
    if (object == nullptr) {
        return info;
    }
    // An absent or non-string member keeps the default; an unknown name also falls back to it.
    if (const auto text = textMember(*object, "type")) {
        info.type = resourceTypeFromName(*text).value_or(ResourceTypeEnum::UNDEFINED);
    }
    if (const auto text = textMember(*object, "sub_type")) {
        info.sub_type = resourceSubTypeFromName(*text).value_or(ResourceSubTypeEnum::DEFAULT);
    }
    if (const auto text = textMember(*object, "created_by")) {
        info.created_by = resourceCreatorFromName(*text).value_or(ResourceCreatorEnum::CLIENT);
    }
    // A non-numeric "size" is ignored and leaves 0; a number that does not fit exactly, such as -1
    // or 2.5, throws.
    if (const auto* size = object->if_contains("size"); size != nullptr && isJsonNumber(*size)) {
        const auto exact = exactUnsigned(*size);
        if (!exact) {
            throwJsonError(error::not_exact);
        }
        info.size = *exact;
    }
    // JSON null and an absent member both leave the pointer empty; any other value is copied once
    // and then shared.
    if (const auto* header = object->if_contains("header"); header != nullptr && !header->is_null()) {
        info.header = std::make_shared<const value>(*header);
    }
    info.resource_id = optionalTextMember(*object, "resource_id");
    info.job_id = optionalTextMember(*object, "job_id");
    info.name = optionalTextMember(*object, "name");
    info.created = optionalTextMember(*object, "created");
    info.updated = optionalTextMember(*object, "updated");
    return info;
}

} // namespace boost::json
