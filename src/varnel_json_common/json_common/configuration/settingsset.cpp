/*
 * Stores Setting objects by name. Building from pairs keeps the first entry for each name, a const
 * lookup of an absent name falls back to the shared DUMMY, and a non-const lookup inserts a
 * default setting when the name is absent.
 */
#include "json_common/configuration/settingsset.h"

#include <algorithm>

const Setting SettingsSet::DUMMY{};

SettingsSet::SettingsSet(const std::vector<std::pair<std::string_view, Setting>>& entries) {
    for (const auto& [name, setting] : entries) {
        // try_emplace does nothing when the name is already present, so a later duplicate pair is
        // dropped.
        settings.try_emplace(std::string(name), setting);
    }
}

const Setting& SettingsSet::operator[](std::string_view name) const {
    // Looks up the string_view directly, with no temporary std::string, because both NameHash and
    // std::equal_to<> are transparent.
    const auto found = settings.find(name);
    return found == settings.end() ? DUMMY : found->second;
}

Setting& SettingsSet::operator[](std::string_view name) {
    const auto found = settings.find(name);
    if (found != settings.end()) {
        return found->second;
    }
    return settings.try_emplace(std::string(name)).first->second;
}

bool SettingsSet::allSuccessfullyUpdated() const {
    // std::all_of returns true on an empty range, which is why an empty set counts as fully
    // updated.
    return std::all_of(settings.begin(), settings.end(),
                       [](const auto& entry) { return entry.second.successfullyUpdated(); });
}
