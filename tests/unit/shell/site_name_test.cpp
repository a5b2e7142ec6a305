#include "shell/site_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvelin::shell {
namespace {

// A few public suffixes, standing in for the list the back end reads: the
// registrable domain is the longest suffix that matches and one label more.
std::optional<std::string> registrable(const std::string& host) {
    static const std::set<std::string> suffixes{"com", "uk", "co.uk", "io", "github.io", "test"};
    std::optional<std::string> found;
    for (size_t dot = host.find('.'); dot != std::string::npos; dot = host.find('.', dot + 1)) {
        if (!suffixes.count(host.substr(dot + 1))) continue;
        size_t start = host.rfind('.', dot - 1);
        found = host.substr(start == std::string::npos ? 0 : start + 1);
        break;
    }
    return found;
}

TEST(SiteName, NamesTheSiteByWhatAPageCannotChoose) {
    const std::string long_host = std::string(200, 'a') + ".evil.test";
    struct Case {
        std::string origin;
        std::string site;
        std::string shown;  // the origin as the person reads it
    };
    for (const Case& c : std::vector<Case>{
             {"http://127.0.0.1:47801", "127.0.0.1", "http://127.0.0.1:47801"},
             {"http://localhost:47802", "localhost", "http://localhost:47802"},
             {"https://[::1]:8443", "[::1]", "https://[::1]:8443"},
             {"https://login.example.co.uk", "example.co.uk", "https://login.example.co.uk"},
             {"https://bank.example.com.evil.test:444", "evil.test", "https://bank.example.com.evil.test:444"},
             {"https://example.com:443", "example.com", "https://example.com"},
             // A host that is a public suffix has no registrable part.
             {"https://github.io", "github.io", "https://github.io"},
             // IDN hosts as the engine gives them: in punycode, and so they stay.
             {"https://xn--80ak6aa92e.com", "xn--80ak6aa92e.com", "https://xn--80ak6aa92e.com"},
             // A user name never shows; the host after it is the site.
             {"https://bank.com:pw@evil.test", "evil.test", "https://evil.test"},
         }) {
        SCOPED_TRACE(c.origin);
        auto name = site_name(c.origin, registrable);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->site, c.site);
        EXPECT_EQ(name->origin, c.shown);
    }
    // A long host: the site is still named whole, and the origin keeps to
    // its length with its start and its end, where the site is, in view.
    auto name = site_name("http://" + long_host + ":8080", registrable);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->site, "evil.test");
    const std::string ellipsis = "\u2026";
    EXPECT_EQ(name->origin.size(), kOriginShown - 1 + ellipsis.size());
    EXPECT_EQ(name->origin.rfind("http://aaaa", 0), 0u) << name->origin;
    EXPECT_NE(name->origin.find(ellipsis + "aaaa"), std::string::npos) << name->origin;
    EXPECT_TRUE(name->origin.ends_with("aaaa.evil.test:8080")) << name->origin;
}

TEST(SiteName, AnOriginWithoutAHostNamesNoSite) {
    for (const char* origin : {"", "null", "about:blank", "data:text/html,hello", "file:///home/u/a.html",
                               "bridge://localhost", "https://", "not a url", "https://пример.com"}) {
        EXPECT_FALSE(site_name(origin, registrable)) << origin;
        EXPECT_FALSE(site_host(origin)) << origin;
    }
}

TEST(SiteName, ElidesInTheMiddleByCharacters) {
    EXPECT_EQ(elide_middle("short", 10), "short");
    EXPECT_EQ(elide_middle("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(elide_middle("abcdefghijk", 10), "abc\u2026fghijk");
    // Characters, not bytes: none is cut in two.
    EXPECT_EQ(elide_middle("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 4), "\u00e9\u2026\u00e9\u00e9");
}

}  // namespace
}  // namespace orvelin::shell
