/*
 * Builds the summary and body the desktop shows for a page's notification. Text is decoded from
 * UTF-8 into code points, filtered and cut in that form, then encoded again, so a cut never splits
 * a character. For an origin other than the application's, the site goes before the title and the
 * full origin before the body. Markup is escaped last, over the finished body. The functions keep
 * no state between calls.
 */
#include "shell/notification_text.h"

#include "base/text.h"

#include <vector>

namespace orvelin::shell {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of `text` at `at` (moved past it); kReplacement for
// a byte that does not start a valid UTF-8 sequence (overlong forms and
// surrogates included), which is then skipped alone.
char32_t next_code_point(std::string_view text, size_t& at) {
    // Through unsigned char, because a plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    size_t length = 0;
    char32_t c = 0;
    // The smallest code point that needs a sequence of this length; a smaller result means an
    // overlong form.
    char32_t least = 0;
    if (first < 0x80) {
        ++at;
        return first;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2, c = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, c = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, c = first & 0x07, least = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    // A sequence cut off by the end of the text; this has to come before the loop below, which
    // reads the following bytes.
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        // Only the first byte is skipped, so the byte that broke the sequence is read again as a
        // start: E2 41 gives U+FFFD and then "A".
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the 0x80 that two bytes require, and F4 90 80 80 to 0x110000,
    // past the last code point; both are refused here.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

// Expects a valid code point, which next_code_point guarantees. U+2026, for example, takes the
// three-byte branch and becomes E2 80 A6.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Marks, embeddings, overrides and isolates that change the direction of
// the text around them.
bool turns_direction(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool is_line_break(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

// Covers "\n", "\r", 0x85 and the tab as well, so a caller that wants to keep those must test for
// them first.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string clean_notification_text(std::string_view text, size_t limit, bool line_breaks) {
    std::vector<char32_t> kept;
    for (size_t at = 0; at < text.size();) {
        char32_t c = next_code_point(text, at);
        if (is_line_break(c)) {
            // "\r\n" is one break.
            if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
            c = line_breaks ? U'\n' : U' ';
        } else if (c == '\t') {
            c = ' ';
        } else if (is_control(c) || turns_direction(c)) {
            continue;
        }
        // The limit counts code points that are kept; removed characters use up none of it.
        kept.push_back(c);
        if (kept.size() > limit) break;  // enough to know that it is cut
    }
    if (kept.size() > limit) {
        // One place is given up for the ellipsis, so the result is exactly limit long: "abcdef"
        // with limit 3 stops at "abcd", shrinks to "ab" and ends as "ab…".
        kept.resize(limit == 0 ? 0 : limit - 1);
        if (limit > 0) kept.push_back(U'\u2026');
    }
    std::string out;
    out.reserve(kept.size());
    for (char32_t c : kept) append_utf8(out, c);
    return out;
}

NotificationText notification_text(std::string_view title, std::string_view body, std::string_view origin,
                                   std::string_view application_origin, const RegistrableDomain& registrable,
                                   const NotificationService& service) {
    NotificationText text{clean_notification_text(title, kTitleShown, false), {}};
    std::string plain;
    if (!same_origin(origin, application_origin)) {
        // An origin that names no site (the broker never allows one) is
        // still not passed off as the application's.
        auto name = site_name(origin, registrable);
        const std::string site = name ? elide_middle(name->site, kSiteShown) : "an unknown site";
        // A title that is empty after cleaning leaves the site alone, without a dangling colon.
        text.summary = text.summary.empty() ? site : site + ": " + text.summary;
        plain = name ? name->origin : "an unknown site";
        plain += '\n';
    }
    // The origin line is lost along with the body here, but the summary already names the site.
    if (!service.shows_body) return text;
    plain += clean_notification_text(body, kBodyShown, true);
    // Escaping after the cut keeps the limit counting characters as read, and no entity can be cut
    // in half. The origin line is escaped too.
    text.body = service.body_markup == BodyMarkup::Rendered ? escape_markup(plain) : plain;
    return text;
}

}  // namespace orvelin::shell
