#include "acl/origin.h"

#include <gtest/gtest.h>

#include <string_view>

namespace orvelin::acl {
namespace {

// One row: the application URL, the origin as received, and whether it must count as local.
struct OriginCase {
    std::string_view app_url;
    std::string_view origin;
    bool local;
};

// Paths, queries and fragments play no part, and an absent port equals the scheme's default: https
// with :443 matches https without it. Hosts are compared after parsing, so letter case and the two
// spellings of ::1 do not matter, but a trailing dot does.
TEST(OriginTest, ClassifiesBySchemeHostAndPort) {
    const OriginCase cases[] = {
        // The hosted application's origin, under any path.
        {"https://app.orvelin.example/", "https://app.orvelin.example", true},
        {"https://app.orvelin.example/", "https://app.orvelin.example/", true},
        {"https://app.orvelin.example/", "https://app.orvelin.example/other/page?x=1#y", true},
        {"https://app.orvelin.example/", "HTTPS://APP.Orvelin.example", true},
        {"https://app.orvelin.example/", "https://app.orvelin.example:443", true},
        {"https://app.orvelin.example/app/", "https://app.orvelin.example", true},
        {"https://app.orvelin.example:443/", "https://app.orvelin.example", true},
        // Another scheme, port or host is remote.
        {"https://app.orvelin.example/", "http://app.orvelin.example", false},
        {"https://app.orvelin.example/", "https://app.orvelin.example:8443", false},
        {"https://app.orvelin.example/", "wss://app.orvelin.example", false},
        {"https://app.orvelin.example/", "https://evil.example", false},
        {"https://app.orvelin.example/", "https://sub.app.orvelin.example", false},
        {"https://app.orvelin.example/", "https://app.orvelin.example.evil.example", false},
        {"https://app.orvelin.example/", "https://app.orvelin.example.", false},
        // Nothing that does not parse is local.
        {"https://app.orvelin.example/", "null", false},
        {"https://app.orvelin.example/", "", false},
        {"https://app.orvelin.example/", "app.orvelin.example", false},
        {"https://app.orvelin.example/", "https://app.orvelin.example:99999", false},
        // The local-content scheme and domain, whatever the application URL.
        {"https://app.orvelin.example/", "bridge://localhost", true},
        {"https://app.orvelin.example/", "bridge://localhost/index.html", true},
        {"https://app.orvelin.example/", "bridge://other", false},
        {"https://app.orvelin.example/", "ipc://localhost", false},
        // An application URL with an explicit port.
        {"http://127.0.0.1:8080/app/", "http://127.0.0.1:8080", true},
        {"http://127.0.0.1:8080/app/", "http://127.0.0.1", false},
        {"http://127.0.0.1:8080/app/", "http://localhost:8080", false},
        {"http://[::1]:8080/", "http://[0:0::1]:8080", true},
        // An application URL that cannot be a base makes nothing local but local content.
        {"data:text/html,hi", "data:text/html,hi", false},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(std::string(c.app_url) + " <- " + std::string(c.origin));
        auto app_url = parse_url(c.app_url);
        // The application URL must parse in every row, even the data: one, which parses but has no
        // host to compare.
        ASSERT_TRUE(app_url);
        Origin origin = classify_origin(c.origin, *app_url);
        EXPECT_EQ(origin.is_local(), c.local);
        // The origin keeps the text it was given, not a normalized form, also when that text is
        // empty or does not parse.
        EXPECT_EQ(origin.url, c.origin);
    }
}

}  // namespace
}  // namespace orvelin::acl
