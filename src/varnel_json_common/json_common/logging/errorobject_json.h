#pragma once
// JSON form of ErrorObject ({"number", "code", "message", "message_parameters"}) and the error objects of
// the failed replies the session makes up itself. Depends on errorobject.h and Boost.JSON.

#include "json_common/logging/errorobject.h"

#include <boost/json/conversion.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace boost::json {

// Never fails; a code outside the table is written with the name "UNKNOWN_ERR" and its own number.
void tag_invoke(value_from_tag, value& target, const ErrorObject& error);

// Never throws for content: anything malformed or inconsistent gives UNKNOWN_ERR "an unknown error occured".
ErrorObject tag_invoke(value_to_tag<ErrorObject>, const value& source);

} // namespace boost::json

boost::json::object errorObjectToJson(const ErrorObject& error);
ErrorObject errorObjectFromJson(const boost::json::value& source);

struct ErrorFactory {
    // The error object of a locally made failed reply: the code with its library text and no parameters.
    template <ErrorCodeEnum Code> static boost::json::object makeJsonError() {
        static_assert(!defaultErrorMessage(Code).empty(), "code has no library text");
        return errorObjectToJson(ErrorObject(Code, defaultErrorMessage(Code)));
    }
};
