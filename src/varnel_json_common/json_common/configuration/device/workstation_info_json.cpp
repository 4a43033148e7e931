/*
 * Converts WorkstationInfo to and from JSON for Boost.JSON. Writing emits every field, with the
 * mode written as its name or, for a value that has none, as its integer. Reading never reports an
 * error: a non-object gives a default WorkstationInfo, and protocol_version and mode fall back to
 * 0 and NORMAL when they are unusable.
 */
#include "json_common/configuration/device/workstation_info_json.h"

#include "json_common/json_util.h"

#include <cmath>

namespace {

// Only numbers that are exactly a signed 64-bit integer count; others, and values <= 0, mean unknown.
uint64_t protocolVersionFromJson(const boost::json::value& value) {
    int64_t version = 0;
    switch (value.kind()) {
    case boost::json::kind::int64:
        version = value.get_int64();
        break;
    case boost::json::kind::uint64:
        // Values of 2^63 and above do not fit int64_t and count as unknown.
        if (value.get_uint64() < (uint64_t{1} << 63)) {
            version = static_cast<int64_t>(value.get_uint64());
        }
        break;
    case boost::json::kind::double_: {
        const double number = value.get_double();
        constexpr double limit = 9223372036854775808.0; // 2^63
        // NaN fails the trunc comparison and the infinities fail the bounds, so both stay 0; 3.0
        // gives 3 and 2.5 gives 0. The limits are exclusive because 2^63 itself would overflow the
        // cast.
        if (std::trunc(number) == number && number < limit && number > -limit) {
            version = static_cast<int64_t>(number);
        }
        break;
    }
    default:
        break;
    }
    return version > 0 ? static_cast<uint64_t>(version) : 0;
}

} // namespace

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const WorkstationInfo& info) {
    object result;
    result["protocol_version"] = info.protocol_version;
    result["serial_number"] = info.serial_number;
    result["model_name"] = info.model_name;
    result["firmware_version"] = info.firmware_version;
    result["firmware_build_id"] = info.firmware_build_id;
    result["cpu_card_uuid"] = info.cpu_card_uuid;
    result["system_mac"] = info.system_mac;
    result["system_name"] = info.system_name;
    if (const auto name = workstationModeName(info.mode)) {
        result["mode"] = *name;
    } else {
        // Reading accepts only a string mode, so a value written here as an integer reads back as
        // NORMAL.
        result["mode"] = static_cast<int64_t>(info.mode);
    }
    target = std::move(result);
}

WorkstationInfo tag_invoke(value_to_tag<WorkstationInfo>, const value& source) {
    WorkstationInfo info;
    const auto* object = source.if_object();
    if (object == nullptr) {
        return info;
    }
    if (const auto* version = object->if_contains("protocol_version")) {
        info.protocol_version = protocolVersionFromJson(*version);
    }
    if (const auto* mode = object->if_contains("mode"); mode != nullptr && mode->is_string()) {
        const std::string_view name = mode->get_string();
        // An unknown name falls back to NORMAL rather than failing.
        info.mode = workstationModeFromName(name).value_or(WorkstationModeEnum::NORMAL);
    }
    info.serial_number = optionalTextMember(*object, "serial_number");
    info.model_name = optionalTextMember(*object, "model_name");
    info.firmware_version = optionalTextMember(*object, "firmware_version");
    info.firmware_build_id = optionalTextMember(*object, "firmware_build_id");
    info.cpu_card_uuid = optionalTextMember(*object, "cpu_card_uuid");
    info.system_mac = optionalTextMember(*object, "system_mac");
    info.system_name = optionalTextMember(*object, "system_name");
    return info;
}

} // namespace boost::json
