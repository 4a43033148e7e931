#pragma once
// One named workstation setting: a typed value plus the result of its last update.
// Depends on errorobject.h and the standard library.

#include "json_common/logging/errorobject.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Integer types that fit a signed 64-bit value without loss.
template <typename T>
concept SettingInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                         (std::signed_integral<T> || sizeof(T) < sizeof(int64_t));

class Setting {
public:
    enum class Type { UNINITIALIZED = 0, BOOL = 1, INT = 2, DOUBLE = 3, STRING = 4 };

    // Integers are held as 64 bits: the workstation has settings beyond the 32-bit range.
    using Value = std::variant<bool, int64_t, double, std::string>;

    Setting() = default;
    Setting(bool value) : type(Type::BOOL), value(std::in_place_index<0>, value) {}
    template <SettingInteger T>
    Setting(T value) : type(Type::INT), value(std::in_place_index<1>, static_cast<int64_t>(value)) {}
    Setting(double value) : type(Type::DOUBLE), value(std::in_place_index<2>, value) {}
    Setting(std::string_view value) : type(Type::STRING), value(std::in_place_index<3>, value) {}
    // A null text throws std::logic_error.
    Setting(const char* value);

    // Each assignment switches the type to the new value's; flag and failure reason stay.
    Setting& operator=(bool new_value);
    template <SettingInteger T> Setting& operator=(T new_value) {
        type = Type::INT;
        value.emplace<1>(static_cast<int64_t>(new_value));
        return *this;
    }
    Setting& operator=(double new_value);
    Setting& operator=(std::string_view new_value);
    Setting& operator=(const char* new_value);

    Type getType() const { return type; }
    const Value& getValue() const { return value; }

    // Each throws std::bad_variant_access unless the value holds that kind; nothing is converted.
    bool getBoolValue() const { return std::get<0>(value); }
    int64_t getIntValue() const { return std::get<1>(value); }
    double getDoubleValue() const { return std::get<2>(value); }
    std::string getStringValue() const { return std::get<3>(value); }

    bool successfullyUpdated() const { return successfully_updated; }
    void setSuccessfullyUpdated(bool updated) { successfully_updated = updated; }

    // The success value when no reason is stored.
    ErrorObject getUpdateFailureReason() const;
    void setUpdateFailureReason(ErrorObject&& reason) { update_failure_reason = std::move(reason); }

private:
    Type type = Type::UNINITIALIZED;
    Value value{std::in_place_index<0>, false};
    bool successfully_updated = false;
    std::optional<ErrorObject> update_failure_reason;
};
