/*
 * Decides which event names are accepted and renders refused ones for the error text. A refused
 * name goes through quote_for_message, which first repairs it to valid UTF-8, then walks it by
 * code point and copies or escapes each one. The decoder checks nothing itself and relies on that
 * repair.
 */
#include "bridge/events/event_name.h"

#include <cstdio>

#include "base/text.h"
#include "base/unicode.h"

namespace orvelin::bridge {

bool is_valid_event_name(std::string_view name) {
    return all_alphanumeric_or(name, kEventNameExtraCharacters);
}

Result<void> check_event_name(std::string_view name) {
    if (is_valid_event_name(name)) return {};
    return make_error("only alphanumeric, '-', '/', ':', '_' permitted for event names: " +
                      quote_for_message(name));
}

namespace {

// Decodes one code point of valid UTF-8 at `i` and advances past it.
char32_t next_code_point(std::string_view text, size_t& i) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char c = byte(i);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes, and 0xC3 0xA9 yields (3 << 6)
    // | 0x29 = 0xE9.
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    char32_t value = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < length; ++k) value = (value << 6) | (byte(i + k) & 0x3F);
    i += length;
    return value;
}

// The range 0x80 to 0x9F takes two bytes in UTF-8, so this test needs decoded code points, not
// bytes.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string quote_for_message(std::string_view text) {
    const std::string valid = to_valid_utf8(text);
    std::string out = "\"";
    size_t i = 0;
    while (i < valid.size()) {
        size_t start = i;
        char32_t c = next_code_point(valid, i);
        // Each `continue` resumes the while loop, so a character with a short escape skips the
        // general escape and the copy below.
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (is_control(c)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(valid, start, i - start);
        }
    }
    out += '"';
    return out;
}

}  // namespace orvelin::bridge
