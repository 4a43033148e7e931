/*
 * Builds a flat JSON object with one member per initialised setting, keyed by its name. Each
 * variant kind maps to the matching JSON type, and the members come out in the hash map's own
 * iteration order.
 */
#include "json_common/configuration/settingsset_json.h"

#include "json_common/json_util.h"

namespace boost::json {

void writeSettingsSet(value& target, const SettingsSet& settings) {
    object result;
    for (const auto& [name, setting] : settings) {
        switch (setting.getType()) {
        case Setting::Type::UNINITIALIZED:
            // An uninitialised setting is skipped, not written as null, so the update carries only
            // settings that were given a value.
            break;
        case Setting::Type::BOOL:
            result[name] = setting.getBoolValue();
            break;
        case Setting::Type::INT:
            result[name] = setting.getIntValue();
            break;
        case Setting::Type::DOUBLE:
            result[name] = finiteOrNull(setting.getDoubleValue());
            break;
        case Setting::Type::STRING:
            result[name] = setting.getStringValue();
            break;
        }
    }
    target = std::move(result);
}

} // namespace boost::json
