#pragma once
// JSON form of a SettingsSet as sent in a settings update: one member per initialised setting.
// Depends on settingsset.h and Boost.JSON.

#include "json_common/configuration/settingsset.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include <concepts>

namespace boost::json {

// UNINITIALIZED settings are left out; a non-finite DOUBLE is written as null (JSON has no NaN).
void writeSettingsSet(value& target, const SettingsSet& settings);

// A template so that only a set itself matches, not the list of pairs a set can be built from.
template <class T>
requires std::same_as<T, SettingsSet>
void tag_invoke(value_from_tag, value& target, const T& settings) {
    writeSettingsSet(target, settings);
}

} // namespace boost::json
