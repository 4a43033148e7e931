#pragma once

// Strict JSON reading (and member-ordered writing) of records described with Boost.Describe, for both
// libraries.
//
// The input must be an object, every described member key is required, extra keys are ignored, and the
// first member (in described order) that fails is thrown as boost::system::system_error carrying a
// boost::json::error code. Boost's own described-struct conversion refuses extra keys, which the
// workstation sends, so it is not used for reading.
//
// A std::pair is a JSON array of exactly two entries (otherwise not_array or size_mismatch).
//
// Types with their own tag_invoke reader (user polynomials, impedance configurations, ...) are handed to
// it; a boost::system::system_error keeps its code, any other exception becomes error::exception.
//
// The writer keeps non-finite doubles as they are; callers that must not send them map them first.
//
// Depends on Boost.JSON, Boost.Describe, mp11 and json_util.h only.

#include "json_common/json_util.h"

#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>
#include <boost/describe/members.hpp>
#include <boost/json/error.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/system/system_error.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace described_json_detail {

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T> struct IsVariant : std::false_type {};
template <class... Ts> struct IsVariant<std::variant<Ts...>> : std::true_type {};

template <class T>
concept HasUserReader = requires(const boost::json::value& v) {
    {tag_invoke(boost::json::value_to_tag<T>{}, v)};
};

template <class T>
concept HasUserWriter = requires(boost::json::value& v, const T& t) {
    {tag_invoke(boost::json::value_from_tag{}, v, t)};
};

template <class T>
concept DescribedClass = std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

template <class T>
concept DescribedEnum = std::is_enum_v<T> && boost::describe::has_describe_enumerators<T>::value;

template <class T> void readValue(const boost::json::value& v, T& out);

template <class T> T readInteger(const boost::json::value& v) {
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_unsigned_v<T>) {
        const std::uint64_t u = jsonNumberToExactUnsigned(v);
        if (u > Limits::max())
            throwJsonError(boost::json::error::not_exact);
        return static_cast<T>(u);
    } else {
        if (v.is_int64()) {
            const std::int64_t i = v.get_int64();
            if (i < static_cast<std::int64_t>(Limits::min()) || i > static_cast<std::int64_t>(Limits::max()))
                throwJsonError(boost::json::error::not_exact);
            return static_cast<T>(i);
        }
        if (v.is_uint64()) {
            if (v.get_uint64() > static_cast<std::uint64_t>(Limits::max()))
                throwJsonError(boost::json::error::not_exact);
            return static_cast<T>(v.get_uint64());
        }
        if (v.is_double()) {
            const double d = v.get_double();
            // Limits as powers of two, which a double holds exactly: [-2^digits, 2^digits).
            const double upper = std::ldexp(1.0, Limits::digits);
            if (!(d >= -upper && d < upper) || std::trunc(d) != d)
                throwJsonError(boost::json::error::not_exact);
            return static_cast<T>(d);
        }
        throwJsonError(boost::json::error::not_number);
    }
}

template <class T> void readUserConverted(const boost::json::value& v, T& out) {
    try {
        out = boost::json::value_to<T>(v);
    } catch (const boost::system::system_error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        throwJsonError(boost::json::error::exception);
    }
}

template <class Variant, std::size_t I = 0> void readVariant(const boost::json::value& v, Variant& out) {
    if constexpr (I == std::variant_size_v<Variant>) {
        throwJsonError(boost::json::error::exhausted_variants);
    } else {
        using Alternative = std::variant_alternative_t<I, Variant>;
        Alternative alternative{};
        try {
            readValue(v, alternative);
        } catch (const boost::system::system_error&) {
            readVariant<Variant, I + 1>(v, out);
            return;
        }
        out.template emplace<I>(std::move(alternative));
    }
}

template <DescribedClass T> void readRecord(const boost::json::value& v, T& out) {
    const boost::json::object* object = v.if_object();
    if (object == nullptr)
        throwJsonError(boost::json::error::not_object);
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) {
        const auto it = object->find(member.name);
        if (it == object->end())
            throwJsonError(boost::json::error::size_mismatch);
        readValue(it->value(), out.*member.pointer);
    });
}

template <class T> void readValue(const boost::json::value& v, T& out) {
    if constexpr (HasUserReader<T>) {
        readUserConverted(v, out);
    } else if constexpr (std::is_same_v<T, boost::json::value>) {
        out = v;
    } else if constexpr (std::is_same_v<T, boost::json::object>) {
        if (!v.is_object())
            throwJsonError(boost::json::error::not_object);
        out = v.get_object();
    } else if constexpr (std::is_same_v<T, boost::json::array>) {
        if (!v.is_array())
            throwJsonError(boost::json::error::not_array);
        out = v.get_array();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_bool())
            throwJsonError(boost::json::error::not_bool);
        out = v.get_bool();
    } else if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(jsonNumberToDouble(v));
    } else if constexpr (std::is_integral_v<T>) {
        out = readInteger<T>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        const boost::json::string* s = v.if_string();
        if (s == nullptr)
            throwJsonError(boost::json::error::not_string);
        out.assign(s->data(), s->size());
    } else if constexpr (DescribedEnum<T>) {
        const boost::json::string* s = v.if_string();
        if (s == nullptr)
            throwJsonError(boost::json::error::not_string);
        bool found = false;
        boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>([&](auto e) {
            if (!found && std::string_view(*s) == e.name) {
                out = e.value;
                found = true;
            }
        });
        if (!found)
            throwJsonError(boost::json::error::unknown_name);
    } else if constexpr (IsVector<T>::value) {
        const boost::json::array* array = v.if_array();
        if (array == nullptr)
            throwJsonError(boost::json::error::not_array);
        T result;
        result.reserve(array->size());
        for (const boost::json::value& element : *array) {
            typename T::value_type item{};
            readValue(element, item);
            result.push_back(std::move(item));
        }
        out = std::move(result);
    } else if constexpr (IsPair<T>::value) {
        const boost::json::array* array = v.if_array();
        if (array == nullptr)
            throwJsonError(boost::json::error::not_array);
        if (array->size() != 2)
            throwJsonError(boost::json::error::size_mismatch);
        T result{};
        readValue((*array)[0], result.first);
        readValue((*array)[1], result.second);
        out = std::move(result);
    } else if constexpr (IsVariant<T>::value) {
        readVariant(v, out);
    } else if constexpr (DescribedClass<T>) {
        readRecord(v, out);
    } else {
        static_assert(sizeof(T) == 0, "no strict JSON reading for this member type");
    }
}

template <class T> boost::json::value writeValue(const T& in);

template <DescribedClass T> boost::json::object writeRecord(const T& in) {
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    boost::json::object object;
    object.reserve(boost::mp11::mp_size<Members>::value);
    boost::mp11::mp_for_each<Members>(
        [&](auto member) { object.emplace(member.name, writeValue(in.*member.pointer)); });
    return object;
}

template <class T> boost::json::value writeValue(const T& in) {
    if constexpr (HasUserWriter<T>) {
        return boost::json::value_from(in);
    } else if constexpr (std::is_same_v<T, boost::json::value> || std::is_same_v<T, boost::json::object> ||
                         std::is_same_v<T, boost::json::array>) {
        return boost::json::value(in);
    } else if constexpr (std::is_same_v<T, bool>) {
        return boost::json::value(in);
    } else if constexpr (std::is_floating_point_v<T>) {
        return boost::json::value(static_cast<double>(in)); // stays a floating number even when whole
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        return boost::json::value(static_cast<std::uint64_t>(in));
    } else if constexpr (std::is_integral_v<T>) {
        return boost::json::value(static_cast<std::int64_t>(in));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return boost::json::value(boost::json::string_view(in.data(), in.size()));
    } else if constexpr (DescribedEnum<T>) {
        // A value that names no enumerator goes out as its number rather than as an empty name.
        if (const char* name = boost::describe::enum_to_string(in, nullptr))
            return boost::json::value(name);
        return boost::json::value(static_cast<std::int64_t>(in));
    } else if constexpr (IsVector<T>::value) {
        boost::json::array array;
        array.reserve(in.size());
        for (const auto& item : in)
            array.push_back(writeValue(item));
        return array;
    } else if constexpr (IsPair<T>::value) {
        return boost::json::array{writeValue(in.first), writeValue(in.second)};
    } else if constexpr (IsVariant<T>::value) {
        return std::visit([](const auto& held) { return writeValue(held); }, in);
    } else if constexpr (DescribedClass<T>) {
        return writeRecord(in);
    } else {
        static_assert(sizeof(T) == 0, "no JSON writing for this member type");
    }
}

} // namespace described_json_detail

// Reads a described record (or any value the strict rule covers) from JSON; throws
// boost::system::system_error with the boost::json::error of the first failure.
template <class T> T readDescribedRecord(const boost::json::value& value) {
    T record{};
    described_json_detail::readValue(value, record);
    return record;
}

// Writes a described record as an object with one member per described member, in described order.
template <class T> boost::json::object describedRecordToJson(const T& record) {
    return described_json_detail::writeRecord(record);
}

// The JSON value of one member-type value by the same rules (for hand-written writers).
template <class T> boost::json::value describedValueToJson(const T& value) {
    return described_json_detail::writeValue(value);
}
