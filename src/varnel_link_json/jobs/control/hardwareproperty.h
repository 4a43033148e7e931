#pragma once

// The value of a device property: flag, 32-bit integer, floating-point number or text, in that order.
// Default: the flag false.

#include <string>
#include <variant>

using HardwarePropertyValue = std::variant<bool, int, double, std::string>;
