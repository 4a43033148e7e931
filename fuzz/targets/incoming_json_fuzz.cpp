// The parser every incoming text message goes through first. Beyond surviving any input, what it accepts
// must agree with the stock parser under the same options wherever the words it adds (NaN, Infinity) do
// not occur, and whatever it accepts must read back after serialisation.
#include "fuzzsupport.h"

#include "varnel_link_json/incomingjson.h"

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <cmath>

namespace json = boost::json;

namespace {

enum class Doubles { EXACT, NEAR };

// The stock parser of this Boost version is not exact: it may miss by a few units in the last place,
// lose subnormals, and gives NaN for a zero with a huge exponent. Against it, doubles only need to agree
// where both are normal finite numbers.
bool sameDouble(double x, double y, Doubles doubles) {
    if (x == y || (std::isnan(x) && std::isnan(y))) {
        return true;
    }
    if (doubles == Doubles::EXACT) {
        return false;
    }
    if (!std::isnormal(x) || !std::isnormal(y)) {
        return true;
    }
    return std::fabs(x - y) <= 1e-14 * std::fmax(std::fabs(x), std::fabs(y));
}

bool sameValue(const json::value& a, const json::value& b, Doubles doubles) {
    if (a.is_double() && b.is_double()) {
        return sameDouble(a.get_double(), b.get_double(), doubles);
    }
    if (a.kind() != b.kind()) {
        return false;
    }
    if (a.is_array()) {
        const json::array& x = a.get_array();
        const json::array& y = b.get_array();
        if (x.size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i], doubles)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_object()) {
        const json::object& x = a.get_object();
        const json::object& y = b.get_object();
        if (x.size() != y.size()) {
            return false;
        }
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end(); ++i, ++j) {
            if (i->key() != j->key() || !sameValue(i->value(), j->value(), doubles)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz_support::asText(data, size);
    boost::system::error_code ec;
    const json::value value = parseIncomingJson(text, ec);
    if (ec) {
        FUZZ_CHECK(value.is_null());
    } else {
        boost::system::error_code again;
        const json::value reread = parseIncomingJson(json::serialize(value), again);
        FUZZ_CHECK(!again);
        FUZZ_CHECK(sameValue(value, reread, Doubles::EXACT));
    }

    if (text.find("NaN") != std::string_view::npos || text.find("Infinity") != std::string_view::npos) {
        return 0;
    }
    json::parse_options options;
    options.allow_comments = true;
    options.allow_trailing_commas = true;
    options.max_depth = 32;
    boost::system::error_code stockEc;
    const json::value stock = json::parse(text, stockEc, {}, options);
    FUZZ_CHECK(!ec == !stockEc);
    if (!ec) {
        FUZZ_CHECK(sameValue(value, stock, Doubles::NEAR));
    }
    return 0;
}
