#include "shell/notification_text.h"

#include <gtest/gtest.h>

namespace orvelin::shell {
namespace {

constexpr const char* kApp = "https://app.orvelin.io";

std::optional<std::string> registrable(const std::string& host) {
    const size_t last = host.rfind('.');
    if (last == std::string::npos || last == 0) return std::nullopt;
    const size_t before = host.rfind('.', last - 1);
    return host.substr(before == std::string::npos ? 0 : before + 1);
}

TEST(NotificationText, AnotherOriginsNotificationNamesItsOrigin) {
    struct Case {
        const char* origin;
        BodyMarkup markup;
        const char* body;
    };
    for (const Case& c : std::vector<Case>{
             // The application's own, with or without the default port written.
             {"https://app.orvelin.io", BodyMarkup::Plain, "Saved <b>3</b> files"},
             {"https://app.orvelin.io:443", BodyMarkup::Plain, "Saved <b>3</b> files"},
             {"https://app.orvelin.io", BodyMarkup::Rendered, "Saved &lt;b&gt;3&lt;/b&gt; files"},
             // Any other origin: another port, scheme or host.
             {"https://app.orvelin.io:8443", BodyMarkup::Plain, "https://app.orvelin.io:8443\nSaved <b>3</b> files"},
             {"http://app.orvelin.io", BodyMarkup::Plain, "http://app.orvelin.io\nSaved <b>3</b> files"},
             {"https://orvelin.io.evil.test", BodyMarkup::Rendered,
              "https://orvelin.io.evil.test\nSaved &lt;b&gt;3&lt;/b&gt; files"},
             {"null", BodyMarkup::Plain, "an unknown site\nSaved <b>3</b> files"},
         }) {
        SCOPED_TRACE(c.origin);
        auto text = notification_text("Orvelin: done", "Saved <b>3</b> files", c.origin, kApp, registrable, c.markup);
        EXPECT_EQ(text.summary, "Orvelin: done");
        EXPECT_EQ(text.body, c.body);
    }
}

TEST(NotificationText, MarkupEscapesEveryCharacterWithAMeaning) {
    EXPECT_EQ(escape_markup(R"(<a href="x">it's & co</a>)"),
              "&lt;a href=&quot;x&quot;&gt;it&apos;s &amp; co&lt;/a&gt;");
}

}  // namespace
}  // namespace orvelin::shell
