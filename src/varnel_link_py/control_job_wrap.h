#pragma once
// The pattern every control and calibration job shares: a parameter class over the job's record (no
// constructor, one read-write property per member), a job class with a constructor over the members,
// `parameters` (a view into the job; assigning copies), `get_job_result` (a copy) and the constructor
// docstring with its JSON request example. A job's own unit gives only its members, defaults and texts.

#include "finite_values.h"
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/parameter_object_json.h"

#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace [[gnu::visibility("hidden")]] varnel_py {

template <class Job> using ControlJob = py::class_<Job, AbstractMeasurementJob>;

// pybind11 keeps docstring pointers for the life of the module.
inline const char* keepText(std::string text) {
    static std::deque<std::string> texts;
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

// One example parameter: its key and its JSON text (which may span lines, indented from column 0).
using ExampleParameter = std::pair<std::string, std::string>;

// The collapse block with the job request a job sends, indented as the docstrings of the module expect.
std::string jsonExample(const std::string& type, const std::vector<ExampleParameter>& parameters);

// A constructor docstring: the lines (an empty one separates paragraphs), then the request example of
// `type` unless it is empty.
const char* jobDoc(const std::vector<std::string>& lines, const std::string& type = {},
                   const std::vector<ExampleParameter>& parameters = {});

inline const char* parametersDoc(const char* submodule, const char* parametersClass) {
    return keepText(std::string("object with the parameters that were passed to the constructor of type "
                                ":class:`varnel_link.") +
                    submodule + "." + parametersClass + "`");
}

// A double sent to the workstation must be finite; other members pass unchanged.
template <class T> void checkFinite(const T& value, const char* name) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::vector<double>> ||
                  std::is_same_v<T, FrequencyComplexMap>)
        requireFinite(value, name);
    else if constexpr (std::is_same_v<T, std::variant<bool, int, double, std::string>>) {
        if (const double* number = std::get_if<double>(&value))
            requireFinite(*number, name);
    }
}

// A read-write property over one member; a value the wire cannot carry is refused before it is stored.
template <class Class, class P, class T> void defineControlProperty(Class& cls, Field<P, T> member) {
    using Type = typename Class::type;
    const auto pointer = member.pointer;
    const char* name = member.name;
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::vector<double>> ||
                  std::is_same_v<T, FrequencyComplexMap>) {
        cls.def_property(
            name, [pointer](const Type& self) -> T { return self.*pointer; },
            [pointer, name](Type& self, T value) {
                checkFinite(value, name);
                self.*pointer = std::move(value);
            });
    } else {
        cls.def_readwrite(name, pointer);
    }
}

// The parameter class: no constructor, no docstring, one property per member in declaration order
// (`Complete` false: some members are deliberately not offered).
template <class Object, bool Complete = true, class P, class... T>
py::class_<Object> defineParameterClass(py::module_& m, const char* name, Field<P, T>... fields) {
    if constexpr (Complete && sizeof...(T) > 0 && boost::describe::has_describe_members<P>::value)
        checkCovers<P, T...>();
    py::class_<Object> cls(m, name);
    (defineControlProperty(cls, fields), ...);
    return cls;
}

// The same over the members as one tuple, the form the constructors take them in.
template <class Object, bool Complete = true, class P, class... T>
py::class_<Object> defineParameterClass(py::module_& m, const char* name,
                                        const std::tuple<Field<P, T>...>& fields) {
    return std::apply([&](auto... f) { return defineParameterClass<Object, Complete>(m, name, f...); },
                      fields);
}

// The record of a constructor call, refused with ValueError when a number cannot travel.
template <class P, class... T> P checkedRecord(const std::tuple<Field<P, T>...>& fields, T... values) {
    P record = recordFrom<P, T...>(fields, std::move(values)...);
    std::apply([&](const auto&... member) { (checkFinite(record.*member.pointer, member.name), ...); },
               fields);
    return record;
}

// A constructor over the members, with default job options. `extra` are the py::arg entries (names
// and defaults), one per member.
template <class Job, class... T, class... Extra>
void defineFieldsInit(ControlJob<Job>& cls, const std::tuple<Field<typename Job::Parameters, T>...>& fields,
                      const char* doc, Extra... extra) {
    using P = typename Job::Parameters;
    cls.def(py::init([fields](T... values) {
                return std::make_unique<Job>(checkedRecord<P, T...>(fields, std::move(values)...),
                                             JobOptions{});
            }),
            extra..., doc);
}

template <class Job> void defineParameterlessInit(ControlJob<Job>& cls, const char* doc) {
    cls.def(py::init([] { return std::make_unique<Job>(typename Job::Parameters{}, JobOptions{}); }), doc);
}

template <class Job> void defineJobResult(ControlJob<Job>& cls, const char* doc) {
    cls.def(
        "get_job_result", [](const Job& job) { return job.getJobResult(); }, doc);
}

// The usual case: parameter class, job class, constructor without defaults, `parameters`.
template <class Job, class... T>
ControlJob<Job> defineControlJob(py::module_& m, const char* parametersName, const char* jobName,
                                 const char* doc, Field<typename Job::Parameters, T>... fields) {
    defineParameterClass<typename Job::ParameterObject>(m, parametersName, fields...);
    ControlJob<Job> cls(m, jobName);
    defineFieldsInit(cls, std::make_tuple(fields...), doc, py::arg(fields.name)...);
    defineParametersProperty(
        cls, parametersDoc(m.attr("__name__").cast<std::string>().ends_with("calibration") ? "calibration"
                                                                                           : "control",
                           parametersName));
    return cls;
}

} // namespace gnu::visibility("hidden")]]varnel_py
