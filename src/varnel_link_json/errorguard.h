#pragma once
// For the file importers, which return every failure as a value: what still escapes a reader becomes
// OUT_OF_MEMORY or UNEXPECTED_EXCEPTION instead of leaving the library.

#include "json_common/logging/errorobject.h"

#include <exception>
#include <expected>
#include <new>

template <class T, class Body> std::expected<T, ErrorObject> guardedResult(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return std::unexpected(
            ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY, defaultErrorMessage(ErrorCodeEnum::OUT_OF_MEMORY)));
    } catch (const std::exception& e) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION,
                                           defaultErrorMessage(ErrorCodeEnum::UNEXPECTED_EXCEPTION),
                                           e.what()));
    }
}
