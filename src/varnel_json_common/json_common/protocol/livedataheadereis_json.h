#pragma once
// JSON forms of the impedance header records. Depends on livedataheadereis.h, livedataheader_json.h
// (column lists) and vector.h (polynomials).

#include "json_common/protocol/livedataheader_json.h"
#include "json_common/protocol/livedataheadereis.h"
#include "json_common/vector.h"

#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const ImpedanceDataHeader& header);
ImpedanceDataHeader tag_invoke(value_to_tag<ImpedanceDataHeader>, const value& source);

void tag_invoke(value_from_tag, value& target, const PathDataHeader& header);
PathDataHeader tag_invoke(value_to_tag<PathDataHeader>, const value& source);

void tag_invoke(value_from_tag, value& target, const PotentiostatDataHeader& header);
PotentiostatDataHeader tag_invoke(value_to_tag<PotentiostatDataHeader>, const value& source);

// Always writes "Electrochemical Impedance Spectroscopy" / "EIS"; meta columns without urns.
void tag_invoke(value_from_tag, value& target, const LiveDataHeaderEis& header);
// A wrong shape gives an empty header; a non-string column entry or a non-numeric polynomial
// coefficient anywhere inside throws system_error.
LiveDataHeaderEis tag_invoke(value_to_tag<LiveDataHeaderEis>, const value& source);

} // namespace boost::json
