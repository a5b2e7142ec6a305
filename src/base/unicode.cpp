/*
 * Decides whether text consists of letters and digits of any script. The text check decodes one
 * character at a time, accepts the listed ASCII extras first and passes the rest to the
 * classifier, which answers for ASCII by itself and asks the C library about the others.
 */
#include "base/unicode.h"

#include <locale.h>
#include <wctype.h>

namespace orvelin {

namespace {

// glibc's C.UTF-8 locale classifies the whole of Unicode; it is always
// installed with glibc, unlike the language locales.
locale_t unicode_locale() {
    // Created on the first call and reused from then on.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Decodes one UTF-8 sequence at `i`; returns false on invalid input.
bool decode(std::string_view text, size_t& i, char32_t& out) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char c = byte(i);
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t value = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by length: the smallest value that needs it, so overlong forms such as C0 80 (value
    // 0, minimum 0x80) fail.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMin[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
    out = value;
    return true;
}

}  // namespace

bool is_unicode_alphanumeric(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    locale_t locale = unicode_locale();
    if (locale == static_cast<locale_t>(nullptr)) return false;
    return iswalnum_l(static_cast<wint_t>(c), locale) != 0;
}

bool all_alphanumeric_or(std::string_view utf8, std::string_view extra) {
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        if (!decode(utf8, i, c)) return false;
        // Without the c < 0x80 test the cast would cut U+012D down to 0x2D and match a "-" in
        // extra.
        if (c < 0x80 && extra.find(static_cast<char>(c)) != std::string_view::npos) continue;
        if (!is_unicode_alphanumeric(c)) return false;
    }
    return true;
}

}  // namespace orvelin
