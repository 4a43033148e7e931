#pragma once
// JSON form of ResourceInfo. Depends on resourceinfo.h and Boost.JSON.

#include "json_common/resources/resourceinfo.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const ResourceInfo& info);
// Lenient: a non-object gives the default record. Throws system_error (not_exact) only for a numeric
// "size" that is not exactly an unsigned 64-bit integer.
ResourceInfo tag_invoke(value_to_tag<ResourceInfo>, const value& source);

} // namespace boost::json
