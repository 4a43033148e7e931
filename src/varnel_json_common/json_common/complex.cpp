/*
 * Converts std::complex<double> to and from a JSON object with "real" and "imag" members;
 * writeComplex builds the object, and tag_invoke reads it back through strictPart, which checks
 * each member in turn.
 */
#include "json_common/complex.h"

#include "json_common/json_util.h"

#include <boost/json/object.hpp>

namespace {

// Reports a missing key as not_found and a non-double member as not_number through throwJsonError,
// so {"real": 1, "imag": 0.5} is refused because of its integer 1.
double strictPart(const boost::json::object& object, std::string_view key) {
    const auto* part = object.if_contains(key);
    if (part == nullptr) {
        throwJsonError(boost::json::error::not_found);
    }
    // Whole-number tokens are stored as integers and are refused: the writer always emits doubles.
    if (!part->is_double()) {
        throwJsonError(boost::json::error::not_number);
    }
    return part->get_double();
}

} // namespace

namespace boost::json {

void writeComplex(value& target, const std::complex<double>& number) {
    object result;
    result["real"] = finiteOrNull(number.real());
    result["imag"] = finiteOrNull(number.imag());
    target = std::move(result);
}

std::complex<double> tag_invoke(value_to_tag<std::complex<double>>, const value& source) {
    const auto* object = source.if_object();
    if (object == nullptr) {
        throwJsonError(error::not_object);
    }
    const double real = strictPart(*object, "real");
    const double imag = strictPart(*object, "imag");
    return {real, imag};
}

} // namespace boost::json
