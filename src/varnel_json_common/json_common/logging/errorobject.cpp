#include "json_common/logging/errorobject.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <algorithm>

namespace {

// Hands one parameter to {fmt}: the placeholder's format options is applied to the held alternative as if
// that value had been passed directly.
struct FormattableParameter {
    const ErrorParameter* parameter;
};

} // namespace

template <> struct fmt::formatter<FormattableParameter> {
    std::string spec;

    // Texts may come from the workstation: a width of millions would make formatting allocate that much.
    static constexpr unsigned long max_width_or_precision = 1024;

    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        unsigned long number = 0;
        while (it != ctx.end() && *it != '}') {
            if (*it == '{') {
                // Nested replacement fields would read further arguments behind our back.
                throw fmt::format_error("nested replacement field in a placeholder");
            }
            number = (*it >= '0' && *it <= '9') ? number * 10 + static_cast<unsigned long>(*it - '0') : 0;
            if (number > max_width_or_precision) {
                throw fmt::format_error("width or precision too large");
            }
            ++it;
        }
        spec.assign(ctx.begin(), it);
        return it;
    }

    auto format(const FormattableParameter& wrapped, fmt::format_context& ctx) const {
        const std::string pattern = "{:" + spec + "}";
        return std::visit(
            [&](const auto& held) {
                return fmt::vformat_to(ctx.out(), pattern, fmt::make_format_args(held));
            },
            *wrapped.parameter);
    }
};

std::string formatErrorParameter(const ErrorParameter& parameter) {
    return std::visit([](const auto& held) { return fmt::format("{}", held); }, parameter);
}

namespace {

// Far beyond any real error text.
constexpr std::size_t max_formatted_size = std::size_t{1} << 22;

// Texts may come from the workstation: a placeholder repeated many times would repeat a long parameter
// (or a wide field) as often. Every field gives at most the longest parameter or a field of the capped
// width and precision (a fixed-point double adds its up to 309 integral digits).
bool mayFormatTooLarge(std::string_view message, const std::vector<ErrorParameter>& parameters) {
    std::size_t longest = 0;
    for (const auto& parameter : parameters) {
        longest = std::max(longest, formatErrorParameter(parameter).size());
    }
    const std::size_t per_field =
        std::max(longest, 2 * fmt::formatter<FormattableParameter>::max_width_or_precision + 320);
    const auto fields = static_cast<std::size_t>(std::count(message.begin(), message.end(), '{'));
    if (message.size() > max_formatted_size || per_field > max_formatted_size) {
        return true;
    }
    return fields > (max_formatted_size - message.size()) / per_field;
}

std::string unformattedWithParameters(std::string_view message,
                                      const std::vector<ErrorParameter>& parameters) {
    std::string text(message);
    text += " [";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i != 0) {
            text += ", ";
        }
        text += formatErrorParameter(parameters[i]);
    }
    text += ']';
    return text;
}

} // namespace

std::string format_with_dynamic_params(std::string_view message,
                                       const std::vector<ErrorParameter>& parameters) {
    constexpr std::size_t max_parameters = 6;
    if (parameters.size() > max_parameters) {
        return fmt::format("Error: Too many parameters ({} > {}). Format string: '{}'", parameters.size(),
                           max_parameters, message);
    }
    if (parameters.empty()) {
        return std::string(message);
    }
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const auto& parameter : parameters) {
        store.push_back(FormattableParameter{&parameter});
    }
    // The text may come from the workstation; neither a stray brace nor a text that would grow too large
    // may cost the caller the error itself.
    if (mayFormatTooLarge(message, parameters)) {
        return unformattedWithParameters(message, parameters);
    }
    try {
        return fmt::vformat(fmt::string_view(message.data(), message.size()), store);
    } catch (const fmt::format_error&) {
        return unformattedWithParameters(message, parameters);
    }
}

namespace ErrorFormatters {

std::string DefaultErrorFormatter::getFormatted(const ErrorObject& error) const {
    return format_with_dynamic_params(error.getMessageFormatString(), error.getMessageParameters());
}

} // namespace ErrorFormatters

std::string ErrorObject::getMessageFormatted() const {
    static const ErrorFormatters::DefaultErrorFormatter formatter;
    return formatter.getFormatted(*this);
}
