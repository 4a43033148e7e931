#pragma once
// Shared machinery of the measurement-job bindings (submodule `meas`): parameter classes and constructors
// generated from a record's described members, the `parameters` view into a job, and the meta-data
// conversion. Depends on the job framework and pybind11 only.

#include "pyintegers.h"
#include "registrations.h"

#include "json_common/job_parameters/drift_correction.h"
#include "json_common/job_parameters/eisparametersfrequencytable.h"
#include "varnel_link_json/jobs/common/live_data/aclivedatamessage.h"
#include "varnel_link_json/jobs/common/stopcondition.h"
#include "varnel_link_json/jobs/measurementjob.h"

#include <pybind11/stl.h>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace [[gnu::visibility("hidden")]] varnel_py {

using MetaDataMap = std::map<std::string, std::string>;

// Keys and values must be text (bytes pass as their bytes); any other entry raises pybind11's cast
// error, which names the type of the whole dict.
inline MetaDataMap toMetaData(const py::dict& metaData) {
    return metaData.cast<MetaDataMap>();
}

// One record member as Python sees it. Bindings list the members in declaration order, which is the
// order of constructor arguments and properties (the described order is the wire order, which may
// differ).
template <class P, class T> struct Field {
    const char* name;
    T P::*pointer;
};
template <class P, class T> constexpr Field<P, T> field(const char* name, T P::*pointer) {
    return {name, pointer};
}

template <class P, class... T> constexpr void checkCovers() {
    static_assert(
        sizeof...(T) ==
            boost::mp11::mp_size<boost::describe::describe_members<P, boost::describe::mod_public>>::value,
        "every member of the record must be listed");
}

template <class T> struct IsRecordList : std::false_type {};
template <class T, class A> struct IsRecordList<std::vector<T, A>> : std::is_class<T> {};

// The record a job holds is a protected member of its template; the view hands out that very object.
template <class Job> struct ParameterAccess : Job {
    static typename Job::ParameterObject& of(Job& job) { return job.*(&ParameterAccess::parameters); }
};

// A read-write property. A list of records reads as a new list of copies: an element view into the
// vector would dangle as soon as the list is assigned again.
template <class Class, class P, class T>
void defineProperty(Class& cls, Field<P, T> member, const char* doc) {
    using Type = typename Class::type;
    if constexpr (IsRecordList<T>::value) {
        const auto pointer = member.pointer;
        auto get = [pointer](const Type& self) -> T {
            return self.*pointer;
        };
        auto set = [pointer](Type& self, T value) {
            self.*pointer = std::move(value);
        };
        if (doc != nullptr)
            cls.def_property(member.name, get, set, doc);
        else
            cls.def_property(member.name, get, set);
    } else {
        if (doc != nullptr)
            cls.def_readwrite(member.name, member.pointer, doc);
        else
            cls.def_readwrite(member.name, member.pointer);
    }
}

// One property per member, in the order given; `docs` is empty or holds one docstring (or nullptr) each.
template <class Class, class P, class... T>
void defineProperties(Class& cls, const std::vector<const char*>& docs, Field<P, T>... fields) {
    checkCovers<P, T...>();
    std::size_t index = 0;
    (defineProperty(cls, fields, index < docs.size() ? docs[index++] : nullptr), ...);
}

// `parameters`: a view of the job's record that keeps the job alive; assigning copies every field in.
template <class Job>
void defineParametersProperty(py::class_<Job, AbstractMeasurementJob>& cls, const char* doc) {
    using Object = typename Job::ParameterObject;
    cls.def_property(
        "parameters", [](Job& job) -> Object& { return ParameterAccess<Job>::of(job); },
        [](Job& job, const Object& value) { ParameterAccess<Job>::of(job) = value; },
        py::return_value_policy::reference_internal, doc);
}

template <class T> struct ArgOf { using type = T; };
template <class T> struct ArgOf<std::optional<T>> { using type = T; };

// Constructors always set the optional members; these are their defaults.
template <class T> T optionalDefault() {
    if constexpr (std::is_same_v<T, bool>)
        return false;
    else
        return T::FULL;
}

template <class P, class T> auto argFor(const Field<P, T>& member) {
    if constexpr (!std::is_same_v<typename ArgOf<T>::type, T>)
        return py::arg(member.name) = optionalDefault<typename ArgOf<T>::type>();
    else
        return py::arg(member.name);
}

template <class P, class... T>
P recordFrom(const std::tuple<Field<P, T>...>& fields, typename ArgOf<T>::type... values) {
    P record{};
    std::apply([&](const auto&... member) { ((record.*member.pointer = std::move(values)), ...); }, fields);
    return record;
}

// The whole pattern of a DC technique: the parameter class (the job's record in place, no constructor),
// the job class with one constructor (the record's members, then meta data and stop conditions) and
// `parameters`.
template <class Job, class... T>
void defineDcJob(py::module_& m, const char* parametersName, const char* jobName, const char* initDoc,
                 const char* parametersDoc, Field<typename Job::Parameters, T>... fields) {
    using P = typename Job::Parameters;
    py::class_<typename Job::ParameterObject> parameters(m, parametersName);
    defineProperties(parameters, {}, fields...);

    py::class_<Job, AbstractMeasurementJob> cls(m, jobName);
    cls.def(py::init([fields = std::make_tuple(fields...)](T... values, const py::dict& metaData,
                                                           StopConditionList stopConditions) {
                return std::make_unique<Job>(recordFrom<P, T...>(fields, std::move(values)...),
                                             toMetaData(metaData), std::move(stopConditions));
            }),
            py::arg(fields.name)..., py::arg("meta_data") = py::dict(),
            py::arg("stop_conditions") = py::list(), initDoc);
    defineParametersProperty(cls, parametersDoc);
}

// ---- impedance jobs ----------------------------------------------------------------------------------

// A plain record class (table row or table): one constructor over every member, optional ones last
// with their defaults.
template <class Class, class P, class... T>
void defineRecordInit(Class& cls, const char* doc, Field<P, T>... fields) {
    checkCovers<P, T...>();
    cls.def(py::init([fields = std::make_tuple(fields...)](typename ArgOf<T>::type... values) {
                return recordFrom<P, T...>(fields, std::move(values)...);
            }),
            argFor(fields)..., doc);
}

// Impedance jobs carry no stop conditions and no callbacks of their own: live data reach only the
// facade's event handlers.
template <class Job>
std::unique_ptr<Job> makeAcJob(const typename Job::Parameters& record, const py::dict& metaData) {
    return std::make_unique<Job>(record, AcLiveDataCallbackList{}, toMetaData(metaData));
}

template <class Job> using JobClass = py::class_<Job, AbstractMeasurementJob>;

template <class Job, class... T>
void defineAcFieldsInit(JobClass<Job>& cls, const char* doc, Field<typename Job::Parameters, T>... fields) {
    using P = typename Job::Parameters;
    checkCovers<P, T...>();
    cls.def(py::init([fields = std::make_tuple(fields...)](typename ArgOf<T>::type... values,
                                                           const py::dict& metaData) {
                return makeAcJob<Job>(recordFrom<P, T...>(fields, std::move(values)...), metaData);
            }),
            argFor(fields)..., py::arg("meta_data") = py::dict(), doc);
}

template <class Job> void defineAcTableInit(JobClass<Job>& cls, const char* doc) {
    cls.def(py::init([](const typename Job::Parameters& table, const py::dict& metaData) {
                return makeAcJob<Job>(table, metaData);
            }),
            py::arg("table"), py::arg("meta_data") = py::dict(), doc);
}

template <class Job>
void defineAcDictInit(JobClass<Job>& cls, const char* argument,
                      typename Job::Parameters (*read)(const py::dict&), const char* doc) {
    cls.def(py::init([read](const py::dict& values, const py::dict& metaData) {
                return makeAcJob<Job>(read(values), metaData);
            }),
            py::arg(argument), py::arg("meta_data") = py::dict(), doc);
}

// The same over a tuple of fields, which the impedance bindings share between a parameter class, a
// plain record class and a job class.
template <class Object, class Fields>
py::class_<Object> defineFieldsClass(py::module_& m, const char* name, const Fields& fields,
                                     const std::vector<const char*>& docs = {}) {
    py::class_<Object> cls(m, name);
    std::apply([&](auto... member) { defineProperties(cls, docs, member...); }, fields);
    return cls;
}

template <class Job, class Fields>
void defineAcParameterClass(py::module_& m, const char* name, const Fields& fields,
                            const std::vector<const char*>& docs = {}) {
    defineFieldsClass<typename Job::ParameterObject>(m, name, fields, docs);
}

// A plain record Python can build: the constructor first, then the properties.
template <class Record, class Fields>
void defineRecordClass(py::module_& m, const char* name, const Fields& fields, const char* initDoc,
                       const std::vector<const char*>& docs) {
    py::class_<Record> cls(m, name);
    std::apply([&](auto... member) { defineRecordInit(cls, initDoc, member...); }, fields);
    std::apply([&](auto... member) { defineProperties(cls, docs, member...); }, fields);
}

// An impedance job class with its constructor from fields; the caller adds further constructors and
// then `parameters`.
template <class Job, class Fields>
JobClass<Job> defineAcJob(py::module_& m, const char* name, const Fields& fields, const char* doc) {
    JobClass<Job> cls(m, name);
    std::apply([&](auto... member) { defineAcFieldsInit(cls, doc, member...); }, fields);
    return cls;
}

// Reads `key` of a dict by item lookup: a missing key raises KeyError, a value of the wrong kind
// pybind11's cast error; a count fails as Python's own conversions do (pyintegers.h).
template <class T> T readKey(const py::dict& dict, const char* key) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return integerFrom<T>(dict[key]);
    else
        return dict[key].template cast<T>();
}

// An optional member of a dict: present keys are converted, absent ones take the default (set, not None).
template <class T> T readOptionalKey(const py::dict& dict, const char* key, T fallback) {
    return dict.contains(key) ? readKey<T>(dict, key) : fallback;
}

// Items of a list of entries: dicts as they are, anything else through dict(item).
template <class Entry, class ReadEntry>
std::vector<Entry> readEntries(const py::handle& items, ReadEntry read) {
    std::vector<Entry> entries;
    for (py::handle item : items) {
        // A dict is taken as it is; anything else goes through dict(item), whose error propagates.
        entries.push_back(read(py::dict(py::reinterpret_borrow<py::object>(item))));
    }
    return entries;
}

// Members every generated impedance spectrum has, in the order all their records declare them.
template <class G> auto generatedRangeFields() {
    return std::make_tuple(field("min_frequency", &G::min_frequency),
                           field("max_frequency", &G::max_frequency),
                           field("start_frequency", &G::start_frequency),
                           field("points_per_decade_upper", &G::points_per_decade_upper),
                           field("points_per_decade_lower", &G::points_per_decade_lower),
                           field("pre_duration", &G::pre_duration), field("pre_waves", &G::pre_waves));
}

// An absent "drift_correction" key means FULL, set rather than left out.
inline DriftCorrection readDriftCorrection(const py::dict& values) {
    return readOptionalKey<DriftCorrection>(values, "drift_correction", DriftCorrection::FULL);
}

// The frequency-table row shared by the single-sine and galvanostatic table jobs (eis_jobs_wrap.cpp).
void defineFrequencyTableEntryClass(py::module_& m);
std::vector<EisParametersFrequencyTableEntry> readSpectrum(const py::dict& table);

} // namespace gnu::visibility("hidden")]]varnel_py
