#pragma once
// Live data: recognising event messages of the workstation and reading the number arrays they carry.
// Shared by the live-data features, the session's typed handlers and the JSON dataset forms.
// Depends on Boost.JSON and json_common's json_util.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

// Whether `message` is a whole event message ("type" "EVENT") whose "/event/type" equals `eventType`.
// `ec` is cleared by every lookup and keeps the failure of a lookup that could not be resolved.
bool isEventOfType(boost::system::error_code& ec, const boost::json::value& message,
                   std::string_view eventType);

// The value at the JSON Pointer `pointer` (taken from the root of `message`) when `message` is an event
// of `eventType`; null otherwise or when nothing is there. Points into `message`.
const boost::json::value* findObjectInEvent(const boost::json::value& message, std::string_view eventType,
                                            std::string_view pointer);

// The member `key` of an event object; throws boost::system::system_error (not_found) when absent.
const boost::json::value& requireEventMember(const boost::json::object& event, std::string_view key);

// Readers of the number arrays of live data. Integers of either sign and doubles all read as doubles.
// They throw boost::system::system_error with boost::json::error::not_array or not_number.
double liveDataNumber(const boost::json::value& value);
std::vector<double> liveDataNumbers(const boost::json::value& value);
std::vector<std::vector<double>> liveDataNumberRows(const boost::json::value& value);

// A non-negative integral number as an unsigned 64-bit count; throws system_error with not_exact for a
// negative or fractional number (or one of 2^64 and above) and with not_number for anything else.
uint64_t liveDataCount(const boost::json::value& value);
