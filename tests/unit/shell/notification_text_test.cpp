/*
 * Checks how a notification's summary and body are put together for the application's own origin
 * and for others, and how text from a page is cleaned and cut before it is shown. The composing
 * tests pass notification_text() a title, a body, two origins, a lookup from host to site and a
 * description of the notification service, then compare what comes back. The cleaning test calls
 * clean_notification_text() directly with its limit and line-break setting. The last test joins
 * the two: a hostile title must not move the site from the start of the summary.
 */
#include "shell/notification_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelin::shell {
namespace {

// Written without a port, so the case with :443 passes only if the default port is treated as
// equal to none.
constexpr const char* kApp = "https://app.orvelin.io";

// Keeps the last two labels: app.orvelin.io has its dots at 3 and 11, so the result starts at 4
// and is orvelin.io. That is enough for the hosts used here, whose suffixes are single labels.
std::optional<std::string> registrable(const std::string& host) {
    const size_t last = host.rfind('.');
    // A dot at 0 has to be turned away here, because last - 1 below would wrap around to npos and
    // search the whole string.
    if (last == std::string::npos || last == 0) return std::nullopt;
    const size_t before = host.rfind('.', last - 1);
    return host.substr(before == std::string::npos ? 0 : before + 1);
}

std::string repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(NotificationText, AnotherOriginsNotificationNamesItsSiteAndOrigin) {
    // The first field says whether the service shows a body; where it is false the expected body
    // is empty. With Rendered, angle brackets in the body are expected escaped, with Plain they
    // stay as they came.
    const NotificationService plain{true, BodyMarkup::Plain};
    const NotificationService markup{true, BodyMarkup::Rendered};
    const NotificationService summary_only{false, BodyMarkup::Plain};
    struct Case {
        const char* origin;
        NotificationService service;
        const char* summary;
        const char* body;
    };
    for (const Case& c : std::vector<Case>{
             // The application's own, with or without the default port written.
             {"https://app.orvelin.io", plain, "Orvelin: done", "Saved <b>3</b> files"},
             {"https://app.orvelin.io:443", plain, "Orvelin: done", "Saved <b>3</b> files"},
             {"https://app.orvelin.io", markup, "Orvelin: done", "Saved &lt;b&gt;3&lt;/b&gt; files"},
             {"https://app.orvelin.io", summary_only, "Orvelin: done", ""},
             // Any other origin: another port, scheme or host.
             {"https://app.orvelin.io:8443", plain, "orvelin.io: Orvelin: done",
              "https://app.orvelin.io:8443\nSaved <b>3</b> files"},
             {"http://app.orvelin.io", plain, "orvelin.io: Orvelin: done",
              "http://app.orvelin.io\nSaved <b>3</b> files"},
             {"https://orvelin.io.evil.test", markup, "evil.test: Orvelin: done",
              "https://orvelin.io.evil.test\nSaved &lt;b&gt;3&lt;/b&gt; files"},
             // A service that shows no body: the summary alone names the site.
             {"https://orvelin.io.evil.test", summary_only, "evil.test: Orvelin: done", ""},
             {"null", plain, "an unknown site: Orvelin: done", "an unknown site\nSaved <b>3</b> files"},
         }) {
        SCOPED_TRACE(c.origin);
        auto text = notification_text("Orvelin: done", "Saved <b>3</b> files", c.origin, kApp, registrable, c.service);
        EXPECT_EQ(text.summary, c.summary);
        EXPECT_EQ(text.body, c.body);
    }
    // An empty title leaves the site alone in the summary.
    EXPECT_EQ(notification_text("", "x", "https://a.evil.test", kApp, registrable, plain).summary, "evil.test");
}

TEST(NotificationText, CleaningRemovesControlsAndDirectionChangesAndCutsToWhatIsShown) {
    struct Case {
        const char* name;
        std::string text;
        size_t limit;
        bool line_breaks;
        std::string cleaned;
    };
    // One character but three bytes in UTF-8. It counts towards the limit, which is why a title
    // cut at 64 is expected as 63 characters and this.
    const std::string ellipsis = "\u2026";
    // Some literals are split after a \x escape because such an escape takes in every hex digit
    // that follows: "\x01b" would be a single character. In the invalid UTF-8 case each bad byte
    // gives its own replacement, so \xc0\xaf becomes two and \xed\xa0\x80 three.
    for (const Case& c : std::vector<Case>{
             {"plain text", "Meeting at 10", 64, false, "Meeting at 10"},
             {"right-to-left override", "Invoice \u202Efdp.exe", 64, false, "Invoice fdp.exe"},
             {"left-to-right override and pop", "\u202Dorvelin\u202C.io", 64, false, "orvelin.io"},
             {"embeddings", "\u202Aa\u202Bb\u202C", 64, false, "ab"},
             {"isolates", "\u2066x\u2067y\u2068z\u2069", 64, false, "xyz"},
             {"marks", "a\u200Eb\u200Fc\u061Cd", 64, false, "abcd"},
             {"C0 and C1 controls and delete", "a\x01" "b\x1B[31mc\x7F" "d\u0085e\u009Bf", 64, false,
              "ab[31mcd ef"},
             {"line breaks in a title become spaces", "one\ntwo\r\nthree\u2028four", 64, false,
              "one two three four"},
             {"line breaks in a body stay", "one\ntwo\r\nthree\rfour", 64, true, "one\ntwo\nthree\nfour"},
             {"tabs become spaces", "a\tb", 64, true, "a b"},
             {"invalid UTF-8 becomes the replacement character", "a\xff" "b\xc0\xaf" "c\xed\xa0\x80", 64, false,
              "a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFD"},
             {"a long title is cut at 64 characters", repeat("x", 100), kTitleShown, false, repeat("x", 63) + ellipsis},
             {"cut by characters, not bytes", repeat("\u00e9", 70), kTitleShown, false,
              repeat("\u00e9", 63) + ellipsis},
             {"64 characters exactly stay whole", repeat("y", 64), kTitleShown, false, repeat("y", 64)},
             {"what is removed does not count", repeat("z\u202E", 64), kTitleShown, false, repeat("z", 64)},
             {"a long body is cut at 240", repeat("b", 1000), kBodyShown, true, repeat("b", 239) + ellipsis},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clean_notification_text(c.text, c.limit, c.line_breaks), c.cleaned);
    }
}

TEST(NotificationText, TheSiteComesFirstWhateverTheTitle) {
    const NotificationService plain{true, BodyMarkup::Plain};
    // A title that would turn the summary around, or push the site out of
    // view, leaves it at the start.
    auto text = notification_text("\u202Eoi.nilevro" + repeat(" ", 200) + "x", repeat("b", 500),
                                  "https://a.evil.test", kApp, registrable, plain);
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(text.summary.rfind("evil.test: ", 0), 0u) << text.summary;
    EXPECT_EQ(text.summary.find("\u202E"), std::string::npos);
    // Bytes, not characters: 11 for the prefix and at most 3, the size of the ellipsis, for each
    // of 64 characters, 203 in all. Left uncut, the title would still be 211 bytes without its
    // override and make 222.
    EXPECT_LE(text.summary.size(), std::string("evil.test: ").size() + kTitleShown * 3);
    EXPECT_EQ(text.body.rfind("https://a.evil.test\n", 0), 0u);
}


}  // namespace
}  // namespace orvelin::shell
