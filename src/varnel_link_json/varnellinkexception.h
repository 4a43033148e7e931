#pragma once
// The library's one exception type, thrown only by the raising facade: the error and its formatted text.
// Depends on the error value.

#include "json_common/logging/errorobject.h"

#include <exception>
#include <string>

class VarnelLinkException : public std::exception {
public:
    explicit VarnelLinkException(const ErrorObject& error);
    ~VarnelLinkException() override = default;

    const char* what() const noexcept override { return text.c_str(); }
    const ErrorObject& getError() const { return error; }

    ErrorObject error;
    std::string text;
};
