// Setting and SettingsSet: the typed workstation settings that get_settings returns and update_settings
// writes back. A Setting taken from a set by [] or by iteration is a view of the entry, not a copy.

#include "pyintegers.h"
#include "registrations.h"

#include "json_common/configuration/settingsset.h"

#include <fmt/printf.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

// A Python float (or subclass) only: pybind11's double caster also takes an int and rounds it.
struct PyFloatOnly {
    double value;
};

} // namespace

namespace pybind11::detail {

template <> struct type_caster<PyFloatOnly> {
    PYBIND11_TYPE_CASTER(PyFloatOnly, const_name("float"));

    bool load(handle src, bool) {
        if (!PyFloat_Check(src.ptr())) {
            return false;
        }
        value.value = PyFloat_AsDouble(src.ptr());
        return true;
    }

    static handle cast(const PyFloatOnly& src, return_value_policy, handle) {
        return PyFloat_FromDouble(src.value);
    }
};

} // namespace pybind11::detail

namespace {

using NamedSettings = std::vector<std::pair<std::string, Setting>>;

// Follows the kind the value slot holds, so an UNINITIALIZED setting reads "false".
std::string settingText(const Setting& setting) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                return value ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                return fmt::sprintf("%g", value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else {
                return std::to_string(value);
            }
        },
        setting.getValue());
}

// Python's own types pick the kind: exact bool first, since bool is an int subclass.
Setting settingFromPython(const py::handle& value) {
    if (Py_TYPE(value.ptr()) == &PyBool_Type) {
        return Setting(value.ptr() == Py_True);
    }
    if (PyLong_Check(value.ptr())) {
        return Setting(varnel_py::integerFrom<int64_t>(value));
    }
    if (PyFloat_Check(value.ptr())) {
        return Setting(value.cast<double>());
    }
    if (PyUnicode_Check(value.ptr())) {
        return Setting(std::string_view(value.cast<std::string>()));
    }
    return Setting(std::string_view(py::str(value).cast<std::string>()));
}

// Names are taken as owned texts: views into the Python list's items could outlive a temporary item.
SettingsSet settingsFrom(const NamedSettings& named) {
    std::vector<std::pair<std::string_view, Setting>> entries;
    entries.reserve(named.size());
    for (const auto& [name, setting] : named) {
        entries.emplace_back(name, setting);
    }
    return SettingsSet(entries);
}

// Entries are never removed, so a changed size means an insertion, which may have rehashed the map and
// left the walk's position dangling: stop with an error rather than read it.
class EntryWalk {
public:
    struct End {};

    EntryWalk(SettingsSet& set) : set(&set), position(set.begin()), size(set.size()) {}

    SettingsSet::Map::value_type& operator*() const {
        check();
        return *position;
    }
    EntryWalk& operator++() {
        check();
        ++position;
        return *this;
    }
    bool operator==(End) const {
        check();
        return position == set->end();
    }

private:
    void check() const {
        if (set->size() != size) {
            throw std::runtime_error("SettingsSet changed size during iteration");
        }
    }

    SettingsSet* set;
    SettingsSet::Map::iterator position;
    std::size_t size;
};

constexpr const char* kSettingCommonDoc = R"(
    A setting that can hold different types of values

    This class represents a single configuration setting that can store boolean, integer,
    double or string values with automatic type management.

)";

std::string settingCtorDoc(const char* paramLine) {
    return std::string(kSettingCommonDoc) + "    " + paramLine + "\n    ";
}

// Assigning replaces type and value only: the result of the last update stays. Returns the very object,
// so calls chain.
template <typename T>
void defineAssign(py::class_<Setting>& setting, const char* name, const char* kind, const char* capitalized,
                  py::arg value) {
    const std::string doc = std::string("\n    Assign ") + kind +
                            " value\n\n    :param value: " + capitalized +
                            " value to assign\n    :returns: Reference to self\n    ";
    setting.def(
        name, [](Setting& self, T newValue) -> Setting& { return self = newValue; }, value,
        py::return_value_policy::reference, doc.c_str());
}

void registerSetting(py::module_& m) {
    // Overload order decides the type: bool before int. Each typed overload takes only its own Python
    // kind (int: also __index__ objects), so an int beyond 64 bits is refused instead of turning into
    // BOOL true or a rounded DOUBLE, and a Decimal is neither truncated to INT nor read by its truth.
    py::class_<Setting> setting(m, "Setting");
    setting
        .def(py::init<>(), R"(
    A setting that can hold different types of values
    )")
        .def(py::init<std::string_view>(), py::arg("value"),
             settingCtorDoc(":param value: String value to store").c_str())
        .def(py::init<const char*>(), py::arg("value"),
             settingCtorDoc(":param value: C string value to store").c_str())
        .def(py::init<bool>(), py::arg("value").noconvert(),
             settingCtorDoc(":param value: Boolean value to store").c_str())
        .def(py::init<int64_t>(), py::arg("value").noconvert(),
             settingCtorDoc(":param value: Integer value to store").c_str())
        .def(py::init([](PyFloatOnly value) { return Setting(value.value); }), py::arg("value"),
             settingCtorDoc(":param value: Double value to store").c_str());
    defineAssign<std::string_view>(setting, "assign_string", "string", "String", py::arg("value"));
    // bool takes pybind11's conversions (1 stores true); int takes none, so a Decimal is not truncated.
    defineAssign<bool>(setting, "assign_bool", "boolean", "Boolean", py::arg("value"));
    defineAssign<int64_t>(setting, "assign_int", "integer", "Integer", py::arg("value").noconvert());
    defineAssign<double>(setting, "assign_double", "double", "Double", py::arg("value"));
    setting
        .def("get_type", &Setting::getType, R"(
    Get the type of the setting

    :returns: :class:`varnel_link.SettingType` enum value
    )")
        .def("get_string_value", &Setting::getStringValue, R"(
    Get string value

    :returns: String value
    )")
        .def("get_bool_value", &Setting::getBoolValue, R"(
    Get boolean value

    :returns: Boolean value
    )")
        .def("get_int_value", &Setting::getIntValue, R"(
    Get integer value

    :returns: Integer value
    )")
        .def("get_double_value", &Setting::getDoubleValue, R"(
    Get double value

    :returns: Double value
    )")
        .def("as_string", &settingText, R"(
    Convert value to string representation

    :returns: String representation of the value
    )")
        .def("successfully_updated", &Setting::successfullyUpdated, R"(
    Check if setting was successfully updated

    :returns: True if setting was successfully updated
    )")
        .def("get_update_failure_reason", &Setting::getUpdateFailureReason, R"(
    Get reason for update failure

    :returns: :class:`varnel_link.ErrorObject` with failure reason
    )")
        .def("__str__", &settingText, R"(
    String representation of the setting

    :returns: String representation of the value
    )")
        .def(
            "__copy__", [](const Setting& self) { return Setting(self); }, R"(
    Shallow copy of the setting

    :returns: Copy of the setting
    )")
        .def(
            "__deepcopy__", [](const Setting& self, const py::dict&) { return Setting(self); },
            py::arg("memo"), R"(
    Deep copy of the setting

    :param memo: Memoization dictionary (unused)
    :returns: Deep copy of the setting
    )");
}

void registerSettingsSet(py::module_& m) {
    py::class_<SettingsSet>(m, "SettingsSet")
        .def(py::init<>(), R"(
    Create an empty settings set
    )")
        .def(py::init(&settingsFrom), py::arg("settings"), R"(
    Create settings set from vector of name and :class:`Setting` pairs

    :param settings: Vector of (key, :class:`Setting`) pairs
    )")
        .def(py::init([](const std::vector<std::pair<std::string, py::object>>& settings) {
                 NamedSettings named;
                 named.reserve(settings.size());
                 for (const auto& [name, value] : settings) {
                     named.emplace_back(name, settingFromPython(value));
                 }
                 return settingsFrom(named);
             }),
             py::arg("settings"), R"(
    Create settings set from Python list of (key, value) pairs

    Automatically converts Python values to appropriate Setting types.

    :param settings: List of (key, value) tuples where values can be bool, int, float, or str
    )")
        .def(
            "__getitem__", [](SettingsSet& self, std::string_view key) -> Setting& { return self[key]; },
            py::arg("key"), py::return_value_policy::reference_internal, R"(
    Get setting by key

    :param key: Setting name
    :returns: :class:`varnel_link.Setting` referring to the entry in this set
    )")
        .def(
            "__setitem__",
            [](SettingsSet& self, std::string_view key, const Setting& value) { self[key] = value; },
            py::arg("key"), py::arg("value"), R"(
    Set setting by key

    :param key: Setting name
    :param value: :class:`varnel_link.Setting` to copy into the set
    )")
        .def(
            "__setitem__",
            [](SettingsSet& self, std::string_view key, const py::object& value) {
                // Built before the lookup, so a failed conversion adds no entry.
                Setting setting = settingFromPython(value);
                self[key] = std::move(setting);
            },
            py::arg("key"), py::arg("value"), R"(
    Set setting by key with automatic type detection

    Automatically converts Python values to appropriate Setting types.

    :param key: Setting name
    :param value: Value to set (bool, int, float, str, or other types converted to str)
    )")
        .def("__len__", &SettingsSet::size, R"(
    Get number of settings

    :returns: Number of settings in the set
    )")
        .def("size", &SettingsSet::size, R"(
    Get number of settings

    :returns: Number of settings in the set
    )")
        .def(
            "__iter__",
            [](SettingsSet& self) {
                return py::make_iterator<py::return_value_policy::reference_internal>(EntryWalk(self),
                                                                                      EntryWalk::End{});
            },
            py::keep_alive<0, 1>(), R"(
    Iterator over (key, setting) pairs

    :returns: Iterator yielding (key, :class:`varnel_link.Setting`) tuples
    )")
        .def("all_successfully_updated", &SettingsSet::allSuccessfullyUpdated, R"(
    Check if all settings were successfully updated

    :returns: True if every setting was successfully updated, also for an empty set
    )")
        .def(
            "keys",
            [](const SettingsSet& self) {
                std::vector<std::string> names;
                names.reserve(self.size());
                for (const auto& entry : self) {
                    names.push_back(entry.first);
                }
                return names;
            },
            R"(
    Get list of all setting keys

    :returns: List of setting names
    )")
        .def(
            "__copy__", [](const SettingsSet& self) { return SettingsSet(self); }, R"(
    Shallow copy of the settings set

    :returns: Copy of the settings set
    )")
        .def(
            "__deepcopy__", [](const SettingsSet& self, const py::dict&) { return SettingsSet(self); },
            py::arg("memo"), R"(
    Deep copy of the settings set

    :param memo: Memoization dictionary (unused)
    :returns: Deep copy of the settings set
    )");
}

} // namespace

void init_settings_wrap(py::module_& m) {
    registerSetting(m);
    registerSettingsSet(m);
}
