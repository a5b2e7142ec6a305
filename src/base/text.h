#pragma once

// Small text helpers shared by the request parsers.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvelin {

// Decodes %XX escapes; a "%" not followed by two hex digits stays as written.
std::string percent_decode(std::string_view text);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// How many UTF-16 code units (a script's string length) the UTF-8 text
// makes; nothing when it is not valid UTF-8.
std::optional<size_t> utf16_length(std::string_view utf8);

// 'A' to 'Z' as 'a' to 'z'; every other byte as it is.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Equal but for the case of ASCII letters (header names, keywords).
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Text as markup text or attribute value (HTML, or the markup a notification
// service renders): & < > " ' become entities and NUL becomes U+FFFD, so that
// nothing in it is read as markup.
std::string escape_markup(std::string_view text);

// Bytes 0x20 to 0x7E and tab only (what a header value must be to be read as text).
bool is_visible_ascii(std::string_view text);

}  // namespace orvelin
