#include "bridge/json_text.h"

#include <optional>
#include <type_traits>

#include "base/text.h"

namespace orvelin::bridge {

namespace {

// Depth of the deepest array/object, counted outside strings.
int max_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > kMaxJsonDepth) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] parse
// error at line 1, column 2: "; keep the part a page developer can act on.
std::string clean_message(const std::string& what) {
    auto text = what;
    if (auto bracket = text.find("] "); !text.empty() && text[0] == '[' && bracket != std::string::npos)
        text = text.substr(bracket + 2);
    return text;
}

// A parser for the JSON that page scripts write: objects, arrays, strings of
// ASCII text (escapes included), integers, true, false and null. It leaves
// everything else to nlohmann's parser (a fraction or an exponent, non-ASCII
// text, nesting deeper than allowed, any error), so that every value and
// every error text stays that parser's; it is there for speed, bodies of
// megabytes being mostly arrays of small integers (image pixels).
class PlainJsonParser {
public:
    explicit PlainJsonParser(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    std::optional<Json> parse() {
        Json value;
        if (!value_into(value, 0)) return std::nullopt;
        skip_space();
        if (m_at != m_end) return std::nullopt;
        return value;
    }

private:
    void skip_space() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
    }

    bool take(char c) {
        skip_space();
        if (m_at == m_end || *m_at != c) return false;
        ++m_at;
        return true;
    }

    bool value_into(Json& out, int depth) {
        skip_space();
        if (m_at == m_end) return false;
        switch (*m_at) {
            case '{': return object_into(out, depth + 1);
            case '[': return array_into(out, depth + 1);
            case '"': {
                std::string text;
                if (!string_into(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't': return literal("true", out, Json(true));
            case 'f': return literal("false", out, Json(false));
            case 'n': return literal("null", out, Json(nullptr));
            default: return integer_into(out);
        }
    }

    bool literal(std::string_view word, Json& out, Json value) {
        if (static_cast<size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        out = std::move(value);
        return true;
    }

    bool array_into(Json& out, int depth) {
        if (depth > kMaxJsonDepth) return false;
        ++m_at;  // [
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        if (take(']')) return true;
        do {
            skip_space();
            // Numbers, the common element of long arrays, go in without a
            // null made first and then replaced.
            if (m_at != m_end && ((*m_at >= '0' && *m_at <= '9') || *m_at == '-')) {
                if (!integer_into(elements)) return false;
                continue;
            }
            elements.emplace_back();
            if (!value_into(elements.back(), depth)) return false;
        } while (take(','));
        return take(']');
    }

    bool object_into(Json& out, int depth) {
        if (depth > kMaxJsonDepth) return false;
        ++m_at;  // {
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        if (take('}')) return true;
        do {
            skip_space();
            std::string name;
            if (m_at == m_end || *m_at != '"' || !string_into(name) || !take(':')) return false;
            Json& member = members[std::move(name)];  // a repeated name: the last one counts
            member = nullptr;
            if (!value_into(member, depth)) return false;
        } while (take(','));
        return take('}');
    }

    // An integer of up to 18 digits (so that it fits either way); no fraction
    // or exponent. `out` is a value, or an array the integer is added to.
    template <typename Out>
    bool integer_into(Out& out) {
        bool negative = *m_at == '-';
        const char* digits = negative ? m_at + 1 : m_at;
        const char* at = digits;
        uint64_t value = 0;
        while (at != m_end && *at >= '0' && *at <= '9') value = value * 10 + uint64_t(*at++ - '0');
        size_t count = static_cast<size_t>(at - digits);
        if (count == 0 || count > 18 || (*digits == '0' && count > 1)) return false;
        if (at != m_end && (*at == '.' || *at == 'e' || *at == 'E')) return false;
        m_at = at;
        if constexpr (std::is_same_v<Out, Json::array_t>) {
            if (negative)
                out.emplace_back(-static_cast<int64_t>(value));
            else
                out.emplace_back(value);
        } else {
            if (negative)
                out = -static_cast<int64_t>(value);
            else
                out = value;
        }
        return true;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool code_unit(unsigned& unit) {
        if (m_end - m_at < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex_digit(*m_at++);
            if (digit < 0) return false;
            unit = unit * 16 + unsigned(digit);
        }
        return true;
    }

    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    bool string_into(std::string& out) {
        ++m_at;  // "
        while (true) {
            const char* run = m_at;
            while (m_at != m_end) {
                auto c = static_cast<unsigned char>(*m_at);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++m_at;
            }
            out.append(run, m_at);
            if (m_at == m_end) return false;
            char c = *m_at++;
            if (c == '"') return true;
            if (c != '\\' || m_at == m_end) return false;  // a control or non-ASCII character
            switch (char escape = *m_at++) {
                case '"': case '\\': case '/': out.push_back(escape); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    unsigned unit = 0;
                    if (!code_unit(unit)) return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        unsigned low = 0;
                        if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u') return false;
                        m_at += 2;
                        if (!code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, unit);
                    break;
                }
                default: return false;
            }
        }
    }

    const char* m_at;
    const char* m_end;
};

void release_json_at(Json& value, int depth) {
    if (depth >= kMaxJsonDepth) return;  // left to the destructor
    if (value.is_array()) {
        auto& items = value.get_ref<Json::array_t&>();
        for (auto& item : items)
            if (item.is_structured()) release_json_at(item, depth + 1);
        items.clear();
    } else if (value.is_object()) {
        for (auto& [name, member] : value.get_ref<Json::object_t&>())
            if (member.is_structured()) release_json_at(member, depth + 1);
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    if (auto plain = PlainJsonParser(text).parse()) return std::move(*plain);
    if (max_depth(text) > kMaxJsonDepth)
        return make_error("recursion limit exceeded while parsing JSON");
    try {
        auto value = Json::parse(text.begin(), text.end());
        // nlohmann takes a NUL byte outside a string for the end of the text
        // and ignores what follows; a raw NUL is never valid JSON.
        if (text.find('\0') != std::string_view::npos)
            return make_error("syntax error while parsing value - unexpected NUL byte; expected end of input");
        return value;
    } catch (const Json::exception& e) {
        // The message may quote the offending bytes, which need not be UTF-8.
        return make_error(to_valid_utf8(clean_message(e.what())));
    }
}

void release_json(Json& value) { release_json_at(value, 0); }

}  // namespace orvelin::bridge
