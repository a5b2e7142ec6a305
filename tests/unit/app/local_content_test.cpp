/*
 * Checks how a bridge URL is turned into a content path and how requests are answered from a
 * content store. Content the store lacks gives a 500 with a plain-text message, content it holds a
 * 200 with its type and body. The store is filled with compressed entries while plain bodies are
 * expected, so decompression is part of what is tested.
 */
#include "app/local_content.h"

#include <gtest/gtest.h>

#include "unit/identity/brotli_fixtures.h"

namespace orvelin::app {
namespace {

// Passed to each response call and expected back unchanged in Access-Control-Allow-Origin, for
// found and missing content alike.
constexpr std::string_view kOrigin = "https://app.example";

TEST(LocalContent, RequestPath) {
    // The path keeps its slashes and percent escapes, while query and fragment are cut off. A
    // wrong scheme or host gives the same empty path as a URL without one.
    const std::pair<const char*, const char*> cases[] = {
        {"bridge://localhost", ""},
        {"bridge://localhost/", "/"},
        {"bridge://localhost/app/page", "/app/page"},
        {"bridge://localhost/a%20b?x=1", "/a%20b"},
        {"bridge://localhost/docs/#top", "/docs/"},
        {"bridge://localhost?x=/other", ""},
        {"bridge://other/path", ""},
        {"https://localhost/path", ""},
        {"", ""},
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(local_content_path(url), path) << url;
}

TEST(LocalContent, MissingContentIsA500WithTheNotFoundText) {
    const identity::ContentStore store = identity::ContentStore::compiled();
    // Here the name is decoded and trimmed as well: "/a%20b" is reported as "a b" and "/docs/" as
    // "docs". An empty path, "/" and a foreign host all fall back to index.html, which the
    // compiled store must not hold for these rows to pass.
    const std::pair<const char*, const char*> cases[] = {
        {"bridge://localhost", "asset not found: index.html"},
        {"bridge://localhost/", "asset not found: index.html"},
        {"bridge://localhost/app/page", "asset not found: app/page"},
        {"bridge://localhost/a%20b?q=1#f", "asset not found: a b"},
        {"bridge://localhost/docs/", "asset not found: docs"},
        {"bridge://elsewhere/x", "asset not found: index.html"},
    };
    for (const auto& [url, body] : cases) {
        shell::HttpResponse response = local_content_response(store, url, kOrigin);
        EXPECT_EQ(response.status, 500) << url;
        EXPECT_EQ(response.body, body) << url;
        EXPECT_EQ(response.headers.get("Content-Type"), "text/plain");
        EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), kOrigin);
        // No policy and no extra headers are configured.
        EXPECT_EQ(response.headers.entries().size(), 2u);
    }
}

TEST(LocalContent, FoundContentIsServed) {
    const identity::ContentStore store({{"/docs.html", identity::testing::page_compressed()},
                                        {"/big.txt", identity::testing::repeated_compressed()},
                                        {"/blob", identity::testing::stored_brotli("raw")}});
    // "/docs/" is answered from the entry "/docs.html", so the trailing slash is dropped and
    // ".html" tried. "/blob" has no extension and is expected as general binary data.
    const std::tuple<const char*, const char*, std::string> cases[] = {
        {"bridge://localhost/docs/", "text/html", std::string(identity::testing::kPageText)},
        {"bridge://localhost/big.txt?v=2", "text/plain", identity::testing::repeated_text()},
        {"bridge://localhost/blob", "application/octet-stream", "raw"},
    };
    for (const auto& [url, type, body] : cases) {
        shell::HttpResponse response = local_content_response(store, url, kOrigin);
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(response.headers.get("Content-Type"), type) << url;
        EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), kOrigin);
        EXPECT_EQ(response.body, body) << url;
    }
}

}  // namespace
}  // namespace orvelin::app
