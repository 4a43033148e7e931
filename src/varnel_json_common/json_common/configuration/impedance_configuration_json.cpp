/*
 * Converts ImpedanceConfiguration to and from a JSON object with the three text members numerator,
 * denominator and impedance_name. Writing always emits all three keys, even when a text is empty.
 */
#include "json_common/configuration/impedance_configuration_json.h"

#include "json_common/json_util.h"

namespace boost::json {

void tag_invoke(value_from_tag, value& target, const ImpedanceConfiguration& configuration) {
    target = object{{"numerator", configuration.numerator},
                    {"denominator", configuration.denominator},
                    {"impedance_name", configuration.impedance_name}};
}

ImpedanceConfiguration tag_invoke(value_to_tag<ImpedanceConfiguration>, const value& source) {
    // Any source that is not an object, such as null, an array or a number, gives back a
    // configuration whose three texts are all empty; nothing is thrown.
    const auto* object = source.if_object();
    if (object == nullptr) {
        return {};
    }
    return ImpedanceConfiguration{optionalTextMember(*object, "numerator"),
                                  optionalTextMember(*object, "denominator"),
                                  optionalTextMember(*object, "impedance_name")};
}

} // namespace boost::json
