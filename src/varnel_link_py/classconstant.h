#pragma once
// A read-only class attribute holding a native constant, shared by the units that expose such constants.

#include <pybind11/pybind11.h>

namespace varnel_py {

template <typename Class, typename Value>
void addConstant(Class& cls, const char* name, Value value, const char* doc = nullptr) {
    auto getter = [value](const pybind11::object&) {
        return value;
    };
    if (doc != nullptr) {
        cls.def_property_readonly_static(name, getter, doc);
    } else {
        cls.def_property_readonly_static(name, getter);
    }
}

} // namespace varnel_py
