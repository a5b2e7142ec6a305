#include "base/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvelin {
namespace {

struct ParseCase {
    std::string_view input;
    std::string_view scheme;
    std::optional<std::string_view> host;
    std::optional<uint16_t> port;
    std::string_view path;
    std::string_view serialized;
};

const ParseCase kParseCases[] = {
    // Special schemes: host, port and a path of at least "/".
    {"https://example.com", "https", "example.com", std::nullopt, "/", "https://example.com/"},
    {"HTTPS://EXAMPLE.COM/Path", "https", "example.com", std::nullopt, "/Path",
     "https://example.com/Path"},
    {"https://example.com:443/", "https", "example.com", std::nullopt, "/", "https://example.com/"},
    {"https://example.com:0443", "https", "example.com", std::nullopt, "/", "https://example.com/"},
    {"http://example.com:80/a", "http", "example.com", std::nullopt, "/a", "http://example.com/a"},
    {"ws://example.com:80", "ws", "example.com", std::nullopt, "/", "ws://example.com/"},
    {"http://example.com:443/", "http", "example.com", 443, "/", "http://example.com:443/"},
    {"https://example.com:8443", "https", "example.com", 8443, "/", "https://example.com:8443/"},
    {"https://example.com:/", "https", "example.com", std::nullopt, "/", "https://example.com/"},
    {"https://example.com?q", "https", "example.com", std::nullopt, "/", "https://example.com/?q"},
    {"http://127.0.0.1:8080/x?y#z", "http", "127.0.0.1", 8080, "/x", "http://127.0.0.1:8080/x?y#z"},
    // Slashes are optional and backslashes separate, for special schemes only.
    {"http:example.com", "http", "example.com", std::nullopt, "/", "http://example.com/"},
    {"http:\\\\example.com\\a\\b", "http", "example.com", std::nullopt, "/a/b",
     "http://example.com/a/b"},
    // Hosts: percent-decoded, lower-cased, trailing dot kept, IPv4 canonical.
    {"https://ex%41mple.com/", "https", "example.com", std::nullopt, "/", "https://example.com/"},
    {"https://example.com./", "https", "example.com.", std::nullopt, "/", "https://example.com./"},
    {"http://0x7f.1/", "http", "127.0.0.1", std::nullopt, "/", "http://127.0.0.1/"},
    {"http://2130706433/", "http", "127.0.0.1", std::nullopt, "/", "http://127.0.0.1/"},
    // IPv6 literals in canonical form.
    {"http://[::1]:3000/", "http", "[::1]", 3000, "/", "http://[::1]:3000/"},
    {"http://[0:0:0:0:0:0:0:1]/", "http", "[::1]", std::nullopt, "/", "http://[::1]/"},
    {"http://[2001:DB8::A]/", "http", "[2001:db8::a]", std::nullopt, "/", "http://[2001:db8::a]/"},
    {"http://[::ffff:192.168.0.1]/", "http", "[::ffff:c0a8:1]", std::nullopt, "/",
     "http://[::ffff:c0a8:1]/"},
    {"http://[1:0:0:2:0:0:0:3]/", "http", "[1:0:0:2::3]", std::nullopt, "/",
     "http://[1:0:0:2::3]/"},
    {"http://[1:0:0:2:0:0:3:4]/", "http", "[1::2:0:0:3:4]", std::nullopt, "/",
     "http://[1::2:0:0:3:4]/"},
    {"http://[1:2:3:4:5:6:7:8]/", "http", "[1:2:3:4:5:6:7:8]", std::nullopt, "/",
     "http://[1:2:3:4:5:6:7:8]/"},
    {"http://[::]/", "http", "[::]", std::nullopt, "/", "http://[::]/"},
    // Userinfo stays encoded; the last "@" ends it.
    {"https://user:pa%20ss@example.com/", "https", "example.com", std::nullopt, "/",
     "https://user:pa%20ss@example.com/"},
    {"https://a@b:c:d@example.com", "https", "example.com", std::nullopt, "/",
     "https://a%40b:c%3Ad@example.com/"},
    // Paths: dot segments resolved, unsafe characters encoded.
    {"http://example.com/a/./b/../c", "http", "example.com", std::nullopt, "/a/c",
     "http://example.com/a/c"},
    {"http://example.com/a/%2e%2E/b/..", "http", "example.com", std::nullopt, "/",
     "http://example.com/"},
    {"http://example.com/../../x", "http", "example.com", std::nullopt, "/x",
     "http://example.com/x"},
    {"http://example.com/a b?c d'#e f", "http", "example.com", std::nullopt, "/a%20b",
     "http://example.com/a%20b?c%20d%27#e%20f"},
    // Surrounding blanks go, tabs and line breaks go everywhere.
    {"  https://example.com/  ", "https", "example.com", std::nullopt, "/", "https://example.com/"},
    {"https://exa\tmple.co\nm/", "https", "example.com", std::nullopt, "/", "https://example.com/"},
    // file: always has a host, possibly empty; "localhost" is the empty host.
    {"file:///tmp/x", "file", "", std::nullopt, "/tmp/x", "file:///tmp/x"},
    {"file://localhost/etc", "file", "", std::nullopt, "/etc", "file:///etc"},
    {"file://server/share", "file", "server", std::nullopt, "/share", "file://server/share"},
    // Other schemes: the host is kept as written; the path may be empty.
    {"bridge://localhost", "bridge", "localhost", std::nullopt, "", "bridge://localhost"},
    {"BRIDGE://LocalHost/", "bridge", "LocalHost", std::nullopt, "/", "bridge://LocalHost/"},
    {"ipc://localhost/plugin%3Aapp%7Cversion", "ipc", "localhost", std::nullopt,
     "/plugin%3Aapp%7Cversion", "ipc://localhost/plugin%3Aapp%7Cversion"},
    {"foo://h:0", "foo", "h", 0, "", "foo://h:0"},
    {"foo://", "foo", "", std::nullopt, "", "foo://"},
    {"foo:/bar", "foo", std::nullopt, std::nullopt, "/bar", "foo:/bar"},
    {"foo:/.//p", "foo", std::nullopt, std::nullopt, "//p", "foo:/.//p"},
    {"mailto:someone@example.com", "mailto", std::nullopt, std::nullopt, "someone@example.com",
     "mailto:someone@example.com"},
};

TEST(UrlTest, ParsesAndSerializes) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.input);
        auto url = parse_url(c.input);
        ASSERT_TRUE(url) << url.error().text;
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host ? std::optional<std::string>(*c.host) : std::nullopt);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->serialize(), c.serialized);
    }
}

TEST(UrlTest, SerializationReadsBackAsTheSameUrl) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.input);
        auto url = parse_url(c.input);
        ASSERT_TRUE(url);
        auto again = parse_url(url->serialize());
        ASSERT_TRUE(again) << again.error().text;
        EXPECT_EQ(*again, *url);
    }
}

TEST(UrlTest, KeepsComponentsApart) {
    auto url = parse_url("https://u:p@example.com:8443/a/b?x=1&y#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->username, "u");
    EXPECT_EQ(url->password, "p");
    EXPECT_EQ(url->query, "x=1&y");
    EXPECT_EQ(url->fragment, "frag");
    EXPECT_FALSE(url->opaque_path);
    EXPECT_TRUE(url->is_special());

    auto opaque = parse_url("data:text/plain,hi?q#f");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->opaque_path);
    EXPECT_FALSE(opaque->is_special());
    EXPECT_EQ(opaque->path, "text/plain,hi");
    EXPECT_EQ(opaque->query, "q");
    EXPECT_EQ(opaque->fragment, "f");

    // "#" inside what looks like userinfo still starts the fragment.
    auto hash = parse_url("http://a#b@c/");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->host, "a");
    EXPECT_EQ(hash->fragment, "b@c/");
}

struct FailureCase {
    std::string_view input;
    std::string_view error;
};

TEST(UrlTest, RefusesWhatIsNotAnAbsoluteUrl) {
    const FailureCase cases[] = {
        {"", "relative URL without a base"},
        {"   ", "relative URL without a base"},
        {"null", "relative URL without a base"},
        {"example.com", "relative URL without a base"},
        {"/path", "relative URL without a base"},
        {"1http://x", "relative URL without a base"},
        {"https://", "empty host"},
        {"https:///", "empty host"},
        {"https://?x", "empty host"},
        {"http://user@/", "empty host"},
        {"http://:80/", "empty host"},
        {"foo://:1", "empty host"},
        {"foo://user@", "empty host"},
        {"https://example.com:65536", "invalid port number"},
        {"https://example.com:12ab", "invalid port number"},
        {"https://example.com:-1", "invalid port number"},
        {"https://example.com:99999999999999999999", "invalid port number"},
        {"https://example.com:80:80", "invalid port number"},
        {"https://exa mple.com", "invalid domain character"},
        {"https://ex%2Fample.com", "invalid domain character"},
        {"https://ex%ample.com", "invalid domain character"},
        {"https://a<b.com", "invalid domain character"},
        {"http://[::1", "invalid IPv6 address"},
        {"http://[::1::2]/", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
        {"http://[1:2:3]/", "invalid IPv6 address"},
        {"http://[12345::]/", "invalid IPv6 address"},
        {"http://[::1.2.3]/", "invalid IPv6 address"},
        {"http://[::1]x/", "invalid IPv6 address"},
        {"http://[]/", "invalid IPv6 address"},
        {"http://256.0.0.1/", "invalid IPv4 address"},
        {"http://1.2.3.4.5/", "invalid IPv4 address"},
        {"http://08.0.0.1/", "invalid IPv4 address"},
        {"https://b\xC3\xBC"
         "cher.example/",
         "international domain names are not supported"},
        {"bridge://local host", "invalid host character"},
        {"ipc://a^b/", "invalid host character"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = parse_url(c.input);
        ASSERT_FALSE(url) << url->serialize();
        EXPECT_EQ(url.error().text, c.error);
    }
}

TEST(UrlTest, DefaultPorts) {
    EXPECT_EQ(default_port("http"), 80);
    EXPECT_EQ(default_port("https"), 443);
    EXPECT_EQ(default_port("ws"), 80);
    EXPECT_EQ(default_port("wss"), 443);
    EXPECT_EQ(default_port("ftp"), 21);
    EXPECT_EQ(default_port("file"), std::nullopt);
    EXPECT_EQ(default_port("bridge"), std::nullopt);
}

TEST(UrlTest, EmbeddedNulAndControlsAreEncodedNotTruncated) {
    using namespace std::string_view_literals;
    auto url = parse_url("http://example.com/a\0b?c\x01#\x7f"sv);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->serialize(), "http://example.com/a%00b?c%01#%7F");
    EXPECT_FALSE(parse_url("http://exa\0mple.com/"sv));
}

}  // namespace
}  // namespace orvelin
