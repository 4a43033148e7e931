/*
 * Holds the out-of-line parts of Setting: the text constructor with its null check, the
 * assignments that are not templates, and the failure-reason getter. Each assignment changes the
 * type tag and the variant index together, so getType and the get*Value accessors always agree.
 */
#include "json_common/configuration/setting.h"

#include <stdexcept>

namespace {

// Turns a null pointer into std::logic_error before it reaches std::string_view, because building
// a string_view from null is undefined behaviour.
std::string_view checkedText(const char* text) {
    if (text == nullptr) {
        throw std::logic_error("basic_string: construction from null is not valid");
    }
    return text;
}

} // namespace

Setting::Setting(const char* text) : Setting(checkedText(text)) {}

Setting& Setting::operator=(bool new_value) {
    type = Type::BOOL;
    // Index 0 is the bool alternative of Value; the index must match the Type set on the line
    // above.
    value.emplace<0>(new_value);
    return *this;
}

Setting& Setting::operator=(double new_value) {
    type = Type::DOUBLE;
    value.emplace<2>(new_value);
    return *this;
}

Setting& Setting::operator=(std::string_view new_value) {
    type = Type::STRING;
    value.emplace<3>(new_value);
    return *this;
}

Setting& Setting::operator=(const char* new_value) {
    return *this = checkedText(new_value);
}

ErrorObject Setting::getUpdateFailureReason() const {
    return update_failure_reason.value_or(ErrorObject{});
}
