#pragma once
// Lookups in the constant (value, wire name) tables of the enumerations that travel by name.

#include <optional>
#include <string_view>
#include <utility>

// The name of a value, or nothing for a value outside the table.
template <typename Table, typename Enum>
constexpr std::optional<std::string_view> nameInTable(const Table& table, Enum value) {
    for (const auto& [entry, name] : table) {
        if (entry == value) {
            return name;
        }
    }
    return std::nullopt;
}

// The value of a name (exact, case-sensitive), or nothing for an unknown name.
template <typename Table>
constexpr auto valueInTable(const Table& table, std::string_view name)
    -> std::optional<typename Table::value_type::first_type> {
    for (const auto& [entry, entry_name] : table) {
        if (entry_name == name) {
            return entry;
        }
    }
    return std::nullopt;
}
