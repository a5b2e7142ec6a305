// Fuzzes the cleaning of a page's notification title and body, which a page
// sets to anything. Besides not crashing, what comes out must be valid UTF-8
// that a notification can show as it stands: no control characters but the
// line breaks a body keeps, none of the characters that turn the direction
// of text, and no more characters than the limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/notification_text.h"

namespace {

// The code points of valid UTF-8 text, or false.
template <typename F>
bool each_code_point(std::string_view text, F&& f) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                                                              : (byte & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        f(c);
        i += length;
    }
    return true;
}

void check(std::string_view input, size_t limit, bool line_breaks) {
    const std::string cleaned = orvelin::shell::clean_notification_text(input, limit, line_breaks);
    size_t count = 0;
    bool fine = true;
    const bool valid = each_code_point(cleaned, [&](char32_t c) {
        ++count;
        const bool control = (c < 0x20 && !(line_breaks && c == '\n')) || (c >= 0x7F && c <= 0x9F);
        const bool direction = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                               (c >= 0x2066 && c <= 0x2069);
        if (control || direction) fine = false;
    });
    if (!valid || !fine || count > limit) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input, orvelin::shell::kTitleShown, false);
    check(input, orvelin::shell::kBodyShown, true);
    check(input, 1, false);
    // The whole text of another site's notification, the input as its origin too.
    auto registrable = [](const std::string& host) -> std::optional<std::string> { return host; };
    auto text = orvelin::shell::notification_text(input, input, input, "https://app.example", registrable,
                                                  {true, orvelin::shell::BodyMarkup::Rendered});
    (void)text;
    return 0;
}
