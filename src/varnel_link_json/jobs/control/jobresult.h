#pragma once

// Reading a control job's typed result out of its job-done message. A message without a "result"
// object is no error (the job status tells how the run went) and leaves the stored result as it was; a
// "result" object that does not convert throws the JSON library's conversion error, and the stored
// result is kept, because the new record is built completely before it replaces the old one.

#include "json_common/describedrecord_json.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

// The "result" object of a job-done message; null when it is absent or not an object.
inline const boost::json::object* resultObject(const boost::json::object& message) {
    const boost::json::value* result = message.if_contains("result");
    return result != nullptr ? result->if_object() : nullptr;
}

// Replaces `target` with the record read from the message's "result" object (every member required).
template <class R> void readResultRecord(const boost::json::object& message, R& target) {
    if (const boost::json::object* result = resultObject(message))
        target = readDescribedRecord<R>(boost::json::value(*result));
}

// The member "value" of the message's "result" object; null when either is missing.
inline const boost::json::value* resultValue(const boost::json::object& message) {
    const boost::json::object* result = resultObject(message);
    return result != nullptr ? result->if_contains("value") : nullptr;
}
