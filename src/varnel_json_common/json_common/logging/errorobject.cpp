#include "json_common/logging/errorobject.h"

#include <fmt/args.h>
#include <fmt/format.h>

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
    try {
        return fmt::vformat(fmt::string_view(message.data(), message.size()), store);
    } catch (const fmt::format_error&) {
        // The text may come from the workstation; a stray brace must not cost the caller the error itself.
        std::string fallback(message);
        fallback += " [";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (i != 0) {
                fallback += ", ";
            }
            fallback += formatErrorParameter(parameters[i]);
        }
        fallback += ']';
        return fallback;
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
