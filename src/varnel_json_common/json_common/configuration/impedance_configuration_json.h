#pragma once
// JSON form of ImpedanceConfiguration. Depends on impedance_configuration.h and Boost.JSON.

#include "json_common/configuration/impedance_configuration.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const ImpedanceConfiguration& configuration);
// Never throws: missing or non-text members read as empty texts.
ImpedanceConfiguration tag_invoke(value_to_tag<ImpedanceConfiguration>, const value& source);

} // namespace boost::json
