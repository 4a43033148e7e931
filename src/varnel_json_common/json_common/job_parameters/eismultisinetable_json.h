#pragma once
// JSON form of EisMultiSineTable (the "parameters" of its job request and job information).

#include "json_common/job_parameters/drift_correction_json.h"
#include "json_common/job_parameters/eismultisinetable.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const EisMultiSineTable& parameters);
// A non-object throws system_error (not_object); a missing or non-numeric required member gives the
// all-zero record; a count that is not an exact unsigned integer throws (not_exact).
EisMultiSineTable tag_invoke(value_to_tag<EisMultiSineTable>, const value& source);

} // namespace boost::json
