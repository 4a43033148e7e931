// The parser every incoming text message goes through first. Beyond surviving any input, what it accepts
// must agree with the stock parser under the same options wherever the words it adds (NaN, Infinity) do
// not occur (lone surrogate escapes, which it reads as U+FFFD, replaced for the stock parser), and whatever
// it accepts must read back after serialisation.
#include "fuzzsupport.h"

#include "varnel_link_json/incomingjson.h"

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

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

// The text with every lone surrogate escape inside a string replaced by the escape of U+FFFD, which is
// how the parser reads them: the stock parser refuses them, so it judges this text instead.
std::string withLoneSurrogatesReplaced(std::string_view text) {
    std::string out(text);
    const auto unitAt = [&](std::size_t at) -> int {
        unsigned unit = 0;
        if (at + 6 > out.size() || out.compare(at, 2, "\\u") != 0)
            return -1;
        const auto [end, ec] = std::from_chars(out.data() + at + 2, out.data() + at + 6, unit, 16);
        return ec == std::errc() && end == out.data() + at + 6 ? static_cast<int>(unit) : -1;
    };
    const auto high = [](int unit) {
        return unit >= 0xD800 && unit <= 0xDBFF;
    };
    const auto low = [](int unit) {
        return unit >= 0xDC00 && unit <= 0xDFFF;
    };
    enum class In { Value, String, LineComment, BlockComment } in = In::Value;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        if (in == In::Value) {
            if (c == '"')
                in = In::String;
            else if (c == '/' && next == '/')
                in = In::LineComment;
            else if (c == '/' && next == '*') {
                in = In::BlockComment;
                ++i;
            }
        } else if (in == In::LineComment) {
            if (c == '\n')
                in = In::Value;
        } else if (in == In::BlockComment) {
            if (c == '*' && next == '/') {
                in = In::Value;
                ++i;
            }
        } else if (c == '"') {
            in = In::Value;
        } else if (c == '\\') {
            const int unit = unitAt(i);
            if (high(unit) && low(unitAt(i + 6))) {
                i += 11;
            } else if (high(unit) || low(unit)) {
                out.replace(i, 6, "\\ufffd");
                i += 5;
            } else {
                ++i;
            }
        }
    }
    return out;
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
    const json::value stock = json::parse(withLoneSurrogatesReplaced(text), stockEc, {}, options);
    FUZZ_CHECK(!ec == !stockEc);
    if (!ec) {
        FUZZ_CHECK(sameValue(value, stock, Doubles::NEAR));
    }
    return 0;
}
