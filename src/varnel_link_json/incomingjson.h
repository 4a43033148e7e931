#pragma once
// Parser for the JSON the workstation sends. The workstation writes NaN, Infinity and -Infinity as bare
// number values and relies on doubles read back exactly (the double nearest to the decimal text), which
// the stock Boost.JSON parser of this Boost version cannot do. Besides those two it accepts comments and
// trailing commas, refuses nesting deeper than 32 and invalid UTF-8, and reads an unpaired surrogate
// escape as U+FFFD, so that no message the JSON grammar accepts is lost.
// Depends on Boost.JSON only.

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string_view>

// Returns the parsed value, built in `storage`, or null with `ec` set to a boost::json::error code.
boost::json::value parseIncomingJson(std::string_view text, boost::system::error_code& ec,
                                     boost::json::storage_ptr storage = {});

// The same, built in an arena of its own: no allocation per array or string, nothing freed piece by
// piece. Copies of the tree's values share the arena and keep it alive, and may grow on any thread.
boost::json::value parseIncomingMessage(std::string_view text, boost::system::error_code& ec);
