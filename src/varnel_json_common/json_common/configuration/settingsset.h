#pragma once
// Settings by name (hash map; iteration order is the map's own). Depends on setting.h.

#include "json_common/configuration/setting.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class SettingsSet {
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

public:
    using Map = std::unordered_map<std::string, Setting, NameHash, std::equal_to<>>;

    // Answer of a read-only lookup of an absent name.
    static const Setting DUMMY;

    SettingsSet() = default;
    // The first pair of a repeated name wins.
    SettingsSet(const std::vector<std::pair<std::string_view, Setting>>& settings);

    const Setting& operator[](std::string_view name) const;
    // Inserts an UNINITIALIZED setting for an absent name.
    Setting& operator[](std::string_view name);

    Map::iterator begin() { return settings.begin(); }
    Map::iterator end() { return settings.end(); }
    Map::const_iterator begin() const { return settings.begin(); }
    Map::const_iterator end() const { return settings.end(); }
    Map::const_iterator cbegin() const { return settings.cbegin(); }
    Map::const_iterator cend() const { return settings.cend(); }

    std::size_t size() const { return settings.size(); }

    // True for an empty set.
    bool allSuccessfullyUpdated() const;

private:
    Map settings;
};
