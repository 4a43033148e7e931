#pragma once
// JSON form of JobOptions: only the flags that are true are written, so the defaults give {}.
// Depends on joboptions.h and Boost.JSON.

#include "json_common/jobs/joboptions.h"

#include <boost/json/conversion.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

// A flag is true only when its member is the JSON boolean true; never fails.
JobOptions jobOptionsFromJson(const boost::json::object& object);

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const JobOptions& options);
// Non-objects give both flags false.
JobOptions tag_invoke(value_to_tag<JobOptions>, const value& source);

} // namespace boost::json
