#pragma once
// For the file importers and the exporter, which return every failure as a value: what still escapes a
// reader or writer becomes OUT_OF_MEMORY or UNEXPECTED_EXCEPTION instead of leaving the library.

#include "json_common/logging/errorobject.h"

#include <exception>
#include <expected>
#include <new>
#include <type_traits>
#include <utility>

// `Result` is ErrorObject or std::expected<T, ErrorObject>.
template <class Result, class Body> Result guardedCall(Body&& body) {
    const auto asResult = [](ErrorObject&& error) -> Result {
        if constexpr (std::is_same_v<Result, ErrorObject>)
            return std::move(error);
        else
            return std::unexpected(std::move(error));
    };
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return asResult(
            ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY, defaultErrorMessage(ErrorCodeEnum::OUT_OF_MEMORY)));
    } catch (const std::exception& e) {
        return asResult(ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                                    defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION), e.what()));
    }
}

template <class T, class Body> std::expected<T, ErrorObject> guardedResult(Body&& body) {
    return guardedCall<std::expected<T, ErrorObject>>(std::forward<Body>(body));
}
