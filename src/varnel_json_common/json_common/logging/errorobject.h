#pragma once
// The one failure value of the library: a code, an unformatted message text with numbered placeholders
// ("{0}", "{1}") and the parameters that fill them. Formatting happens only on request.
// Depends on errorcodeenum.h and the standard library; {fmt} only in the .cpp.

#include "json_common/logging/errorcodeenum.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// Alternatives in a fixed order: the JSON form, the XML form and the Python binding rely on the index.
using ErrorParameter = std::variant<bool, double, int64_t, uint64_t, std::string>;

namespace error_object_detail {

// Built in the list's own storage: a temporary variant moved in makes GCC 12 report its string's copy as out
// of bounds once the headers are precompiled (a false positive).
template <typename T> void appendErrorParameter(std::vector<ErrorParameter>& parameters, T&& argument) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, ErrorParameter>) {
        parameters.push_back(std::forward<T>(argument));
    } else if constexpr (std::is_same_v<D, bool>) {
        parameters.emplace_back(std::in_place_index<0>, argument);
    } else if constexpr (std::is_floating_point_v<D>) {
        parameters.emplace_back(std::in_place_index<1>, static_cast<double>(argument));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        parameters.emplace_back(std::in_place_index<2>, static_cast<int64_t>(argument));
    } else if constexpr (std::is_integral_v<D> && std::is_unsigned_v<D>) {
        parameters.emplace_back(std::in_place_index<3>, static_cast<uint64_t>(argument));
    } else if constexpr (std::is_pointer_v<std::decay_t<T>> &&
                         std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>, char>) {
        const char* text = argument;
        if (text == nullptr) {
            throw std::logic_error("basic_string: construction from null is not valid");
        }
        parameters.emplace_back(std::in_place_index<4>, std::string_view(text));
    } else {
        static_assert(std::is_convertible_v<T, std::string_view>, "unsupported error parameter type");
        parameters.emplace_back(std::in_place_index<4>, std::string_view(argument));
    }
}

} // namespace error_object_detail

class ErrorObject {
public:
    // The success value.
    ErrorObject() = default;

    template <typename... Args>
    ErrorObject(ErrorCodeEnum code, std::string_view message, Args&&... args) : code(code), message(message) {
        message_parameters.reserve(sizeof...(Args));
        (error_object_detail::appendErrorParameter(message_parameters, std::forward<Args>(args)), ...);
    }

    // Used by the JSON and XML readers, which already hold the parameter list.
    ErrorObject(ErrorCodeEnum code, std::string message, std::vector<ErrorParameter> parameters)
        : code(code), message(std::move(message)), message_parameters(std::move(parameters)) {}

    ErrorCodeEnum getErrorCodeEnum() const { return code; }
    const std::string& getMessageFormatString() const { return message; }
    const std::vector<ErrorParameter>& getMessageParameters() const { return message_parameters; }

    std::string getMessageFormatted() const;

    bool isNone() const { return code == ErrorCodeEnum::NONE; }

    // Doubles compare numerically; the alternative of every parameter must match as well.
    friend bool operator==(const ErrorObject&, const ErrorObject&) = default;

    ErrorCodeEnum code = ErrorCodeEnum::NONE;
    std::string message{defaultErrorMessage(ErrorCodeEnum::NONE)};
    std::vector<ErrorParameter> message_parameters;
};

// Fills the numbered placeholders of `message` from `parameters` ({fmt} grammar, format options
// allowed). No parameters: the text unchanged. More than six: a fixed complaint. A text that does not fit
// its parameters (it may come from the workstation) gives the raw text with the parameters appended;
// it never throws a format error, so an error is never lost on its way to the user.
std::string format_with_dynamic_params(std::string_view message,
                                       const std::vector<ErrorParameter>& parameters);

// Each parameter on its own with empty format options ("true", "2.5", "-3", "abc").
std::string formatErrorParameter(const ErrorParameter& parameter);

namespace ErrorFormatters {

class AbstractFormatter {
public:
    virtual std::string getFormatted(const ErrorObject& error) const = 0;

protected:
    // Not deleted through the interface; keeps the interface free of further virtual members.
    ~AbstractFormatter() = default;
};

class DefaultErrorFormatter final : public AbstractFormatter {
public:
    std::string getFormatted(const ErrorObject& error) const override;
};

} // namespace ErrorFormatters
