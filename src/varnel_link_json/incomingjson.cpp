#include "varnel_link_json/incomingjson.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace json = boost::json;

namespace {

struct NonFiniteWord {
    std::string_view word;
    double value;
};

constexpr NonFiniteWord nonFiniteWords[] = {
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
    {"Infinity", std::numeric_limits<double>::infinity()},
    {"-Infinity", -std::numeric_limits<double>::infinity()},
};

// The parser knows neither the non-finite words nor lone surrogate escapes, so both are rewritten before
// parsing: a word becomes a number the handler turns back into its value, and a lone surrogate becomes
// U+FFFD. The handler cannot see positions, so each word is remembered by the order of its number among
// all numbers of the text.
struct Rewritten {
    std::string text; // the rewritten text; empty while nothing was rewritten
    bool changed = false;
    std::vector<std::pair<std::size_t, double>> nonFinite; // number ordinal, value; ascending
};

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of an escape of "u" and four hex digits starting at `at`, if one starts there.
std::optional<unsigned> escapedUnit(std::string_view in, std::size_t at) {
    if (at + 6 > in.size() || in[at] != '\\' || in[at + 1] != 'u')
        return std::nullopt;
    unsigned unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = hexValue(in[k]);
        if (digit < 0)
            return std::nullopt;
        unit = unit << 4 | static_cast<unsigned>(digit);
    }
    return unit;
}

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void copyOnce(Rewritten& out, std::string_view in) {
    if (!out.changed) {
        out.text.assign(in);
        out.changed = true;
    }
}

// Strings and comments are skipped as the parser reads them, so that the words stay untouched there. A
// word becomes " 0" padded to its length: the leading blank keeps it from fusing with a neighbour
// ("1Infinity", "-NaN") into a valid number, so what was invalid stays invalid. A lone surrogate escape
// inside a string becomes the escape of U+FFFD, of the same length; a valid pair stays as it is.
Rewritten rewriteForParser(std::string_view in) {
    Rewritten out;
    std::size_t numbers = 0;
    std::size_t i = 0;
    while (i < in.size()) {
        const std::string_view rest = in.substr(i);
        if (rest.front() == '"') {
            for (++i; i < in.size() && in[i] != '"'; ++i) {
                if (in[i] != '\\') {
                    continue;
                }
                const std::optional<unsigned> unit = escapedUnit(in, i);
                if (!unit || (!isHighSurrogate(*unit) && !isLowSurrogate(*unit))) {
                    ++i;
                    continue;
                }
                const std::optional<unsigned> next = escapedUnit(in, i + 6);
                if (isHighSurrogate(*unit) && next && isLowSurrogate(*next)) {
                    i += 11;
                    continue;
                }
                copyOnce(out, in);
                out.text.replace(i, 6, "\\ufffd");
                i += 5;
            }
            ++i;
            continue;
        }
        if (rest.starts_with("//")) {
            i = std::min(in.find('\n', i), in.size());
            continue;
        }
        if (rest.starts_with("/*")) {
            const std::size_t end = in.find("*/", i + 2);
            i = end == std::string_view::npos ? in.size() : end + 2;
            continue;
        }
        const NonFiniteWord* found = nullptr;
        for (const NonFiniteWord& candidate : nonFiniteWords) {
            if (rest.starts_with(candidate.word)) {
                found = &candidate;
            }
        }
        if (found != nullptr) {
            copyOnce(out, in);
            out.text.replace(i, found->word.size(), found->word.size(), ' ');
            out.text[i + 1] = '0';
            out.nonFinite.emplace_back(numbers++, found->value);
            i += found->word.size();
        } else if (rest.front() == '-' || (rest.front() >= '0' && rest.front() <= '9')) {
            ++numbers;
            for (++i; i < in.size() && isNumberChar(in[i]); ++i) {
            }
        } else {
            ++i;
        }
    }
    return out;
}

// Builds the value like Boost's own parser does, except for numbers: doubles are read again from their
// text with from_chars (the parser's own conversion can be one unit in the last place off), and the
// placeholders of the non-finite words get their values back.
class ValueBuilder {
public:
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    ValueBuilder(const std::vector<std::pair<std::size_t, double>>& nonFinite, json::storage_ptr storage,
                 unsigned char* temp, std::size_t tempSize)
        : stack(json::storage_ptr(), temp, tempSize), nonFinite(nonFinite) {
        stack.reset(std::move(storage));
    }

    json::value release() { return stack.release(); }

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_object_begin(json::error_code&) { return true; }
    bool on_object_end(std::size_t n, json::error_code&) {
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(json::error_code&) { return true; }
    bool on_array_end(std::size_t n, json::error_code&) {
        stack.push_array(n);
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        stack.push_chars(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code&) {
        stack.push_key(s);
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
        stack.push_chars(s);
        return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code&) {
        stack.push_string(s);
        return true;
    }
    bool on_number_part(json::string_view s, json::error_code&) {
        numberText.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view, json::error_code&) {
        numberText.clear();
        if (const auto replaced = nextNumber()) {
            stack.push_double(*replaced);
        } else {
            stack.push_int64(i);
        }
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) {
        numberText.clear();
        nextNumber();
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, json::string_view s, json::error_code&) {
        nextNumber();
        // A number split across input pieces was gathered by on_number_part.
        std::string_view whole(s.data(), s.size());
        if (!numberText.empty()) {
            numberText.append(s.data(), s.size());
            whole = numberText;
        }
        double exact = 0;
        const char* end = whole.data() + whole.size();
        const auto [ptr, ec] = std::from_chars(whole.data(), end, exact);
        // Out of range the parser already gives the right limit (infinity or zero).
        stack.push_double(ec == std::errc() && ptr == end ? exact : d);
        numberText.clear();
        return true;
    }
    bool on_bool(bool b, json::error_code&) {
        stack.push_bool(b);
        return true;
    }
    bool on_null(json::error_code&) {
        stack.push_null();
        return true;
    }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    // Counts every number; returns the value of a non-finite word if this number stands for one.
    std::optional<double> nextNumber() {
        const std::size_t ordinal = numbers++;
        if (nextNonFinite < nonFinite.size() && nonFinite[nextNonFinite].first == ordinal) {
            return nonFinite[nextNonFinite++].second;
        }
        return std::nullopt;
    }

    json::value_stack stack;
    const std::vector<std::pair<std::size_t, double>>& nonFinite;
    std::size_t nextNonFinite = 0;
    std::size_t numbers = 0;
    std::string numberText;
};

json::parse_options incomingOptions() {
    json::parse_options options;
    options.max_depth = 32;
    options.allow_comments = true;
    options.allow_trailing_commas = true;
    options.allow_invalid_utf8 = false;
    return options;
}

// Whether `word` occurs in `text`: its first letter is rare in JSON, so memchr does most of the work.
bool contains(std::string_view text, std::string_view word) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (static_cast<std::size_t>(end - at) >= word.size()) {
        at = static_cast<const char*>(std::memchr(at, word.front(), static_cast<std::size_t>(end - at)));
        if (at == nullptr || static_cast<std::size_t>(end - at) < word.size()) {
            return false;
        }
        if (std::string_view(at, word.size()) == word) {
            return true;
        }
        ++at;
    }
    return false;
}

// Every non-finite word contains one of the first two, every surrogate escape one of the last two; most
// texts have none, and a search is far cheaper than the rewrite's walk through the text.
bool mayNeedRewrite(std::string_view text) {
    return contains(text, "NaN") || contains(text, "Infinity") || contains(text, "\\ud") ||
           contains(text, "\\uD");
}

class MessageArena final : public json::memory_resource {
public:
    // `self` learns where the arena lives inside the storage that owns it.
    MessageArena(std::size_t firstBlock, MessageArena*& self) : arena_(firstBlock) { self = this; }

    // Until the tree is handed out, only the parsing thread can reach the arena: it allocates unlocked.
    void handOut() { handedOut_.store(true, std::memory_order_relaxed); }

private:
    void* do_allocate(std::size_t size, std::size_t alignment) override {
        if (!handedOut_.load(std::memory_order_relaxed))
            return arena_.allocate(size, alignment);
        std::lock_guard lock(mutex_);
        return arena_.allocate(size, alignment);
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const json::memory_resource& other) const noexcept override { return this == &other; }

    std::atomic<bool> handedOut_{false};
    std::mutex mutex_;
    json::monotonic_resource arena_;
};

} // namespace

json::value parseIncomingJson(std::string_view text, boost::system::error_code& ec,
                              json::storage_ptr storage) {
    const Rewritten rewritten = mayNeedRewrite(text) ? rewriteForParser(text) : Rewritten{};
    const std::string_view input = rewritten.changed ? std::string_view(rewritten.text) : text;
    // The parser's working stack stays on this one unless the message is large.
    unsigned char temp[2048];
    json::basic_parser<ValueBuilder> parser(incomingOptions(), rewritten.nonFinite, std::move(storage), temp,
                                            sizeof temp);
    ec = {};
    const std::size_t used = parser.write_some(false, input.data(), input.size(), ec);
    if (!ec && used < input.size()) {
        static constexpr boost::source_location location = BOOST_CURRENT_LOCATION;
        ec.assign(json::error::extra_data, &location);
    }
    if (ec) {
        return nullptr;
    }
    return parser.handler().release();
}

json::value parseIncomingMessage(std::string_view text, boost::system::error_code& ec) {
    // The tree takes about as much room as the text it comes from.
    MessageArena* own = nullptr;
    const json::storage_ptr arena = json::make_shared_resource<MessageArena>(text.size() + 512, own);
    json::value value = parseIncomingJson(text, ec, arena);
    own->handOut();
    return value;
}
