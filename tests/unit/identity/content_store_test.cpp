/*
 * Follows content from compressed bytes to the answer for a request path. The first tests cover
 * decompression and the normalising of keys, the next ones the store that combines the two, and
 * the last ones the lookup that turns a path into candidate names and tries them in turn. Failure
 * is passed upwards: a broken stream gives no value, the store then treats the entry as missing,
 * and the lookup moves on to its next name and reports an error only when all have failed.
 */
#include <gtest/gtest.h>

#include "brotli_fixtures.h"
#include "identity/content_store.h"

namespace orvelin::identity {
namespace {

using testing::kPageText;
using testing::page_compressed;
using testing::repeated_compressed;
using testing::repeated_text;
using testing::stored_brotli;

TEST(Brotli, DecompressesWholeStreams) {
    EXPECT_EQ(brotli_decompress(page_compressed()), std::string(kPageText));
    // More output than one 4096-byte buffer holds.
    EXPECT_EQ(brotli_decompress(repeated_compressed()), repeated_text());
    // More input than one 4096-byte buffer holds, across two meta-blocks.
    std::string big;
    // The pattern repeats every 251 bytes, a length that divides neither the buffer nor the block
    // size, so a buffer that was lost, repeated or swapped would change the result. The 70000
    // bytes are stored as blocks of 65536 and 4464.
    for (int i = 0; i < 70000; ++i) big += char((i * 7919) % 251);
    EXPECT_EQ(brotli_decompress(stored_brotli(big)), big);
    EXPECT_EQ(brotli_decompress(stored_brotli("")), "");
}

TEST(Brotli, BrokenStreamsGiveNothing) {
    std::string page = page_compressed();
    std::string big(9000, 'x');
    // A stream must be complete and must use up its input: output already produced before a cut is
    // dropped, and a whole page followed by extra bytes is refused too. The cut at 8000 bytes
    // falls beyond the first 4096-byte input buffer, so the failure appears only on a later read.
    const std::pair<const char*, std::string> cases[] = {
        {"empty input", ""},
        {"truncated", page.substr(0, page.size() - 5)},
        {"truncated after a long input", stored_brotli(big).substr(0, 8000)},
        {"trailing bytes", page + "extra"},
        {"not brotli", "\xff\xff\xff\xff plain text"},
    };
    for (const auto& [what, bytes] : cases) EXPECT_EQ(brotli_decompress(bytes), std::nullopt) << what;
}

TEST(ContentKey, NormalisedWithLeadingSlashAndValidUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"", "/"},
        {"a b/\xC3\xA9.txt", "/a b/\xC3\xA9.txt"},
        {"bad\xFFname", "/bad\xEF\xBF\xBDname"},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(normalize_content_key(path), key) << path;
}

TEST(ContentKey, LossyUtf8ReplacesEachMaximalInvalidPart) {
    // The bytes EF BF BD are the replacement character U+FFFD. E2 82 is a proper start of a
    // three-byte character, so both bytes share one replacement when "x" interrupts them. In ED A0
    // 80 the second byte may not follow ED, so no sequence gets started and each of the three
    // bytes is replaced separately.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},           // a four-byte character stays
        {"\xC3", "\xEF\xBF\xBD"},                          // truncated at the end
        {"\xE2\x82x", "\xEF\xBF\xBDx"},                    // one replacement for the started sequence
        {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // stray continuation bytes
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong encodings
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(normalize_content_key("/" + bytes), "/" + text);
}

TEST(ContentStore, CompiledStoreIsEmpty) {
    ContentStore store = ContentStore::compiled();
    EXPECT_TRUE(store.empty());
    int visited = 0;
    store.for_each([&](std::string_view, std::string_view) { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_TRUE(store.global_csp_hashes().empty());
    EXPECT_TRUE(store.page_csp_hashes("/index.html").empty());
    EXPECT_EQ(store.get("/index.html"), std::nullopt);
}

TEST(ContentStore, LookupAndIteration) {
    // One key and its page hash are given without the leading slash, to show that the constructor
    // normalises both. The broken entry is a valid stream cut to ten bytes.
    ContentStore store({{"index.html", page_compressed()},
                        {"/big.txt", repeated_compressed()},
                        {"/broken.bin", page_compressed().substr(0, 10)}},
                       {"'sha256-global'"}, {{"index.html", {"'sha256-page'"}}});
    // The size counts the entry that cannot be decompressed, although get() and for_each() pass
    // over it.
    EXPECT_EQ(store.size(), 3u);
    EXPECT_EQ(store.get("/index.html"), std::string(kPageText));
    EXPECT_EQ(store.get("index.html"), std::string(kPageText));  // normalised before lookup
    EXPECT_EQ(store.get("big.txt"), repeated_text());
    EXPECT_EQ(store.get("/broken.bin"), std::nullopt);  // a failing stream counts as missing
    EXPECT_EQ(store.get("/missing"), std::nullopt);

    std::vector<std::string> keys;
    store.for_each([&](std::string_view key, std::string_view bytes) {
        keys.emplace_back(key);
        EXPECT_FALSE(bytes.empty());
    });
    // Iteration follows the order of the keys and not that of insertion, and skips the broken
    // entry.
    EXPECT_EQ(keys, (std::vector<std::string>{"/big.txt", "/index.html"}));

    EXPECT_EQ(store.global_csp_hashes(), std::vector<std::string>{"'sha256-global'"});
    EXPECT_EQ(store.page_csp_hashes("/index.html"), std::vector<std::string>{"'sha256-page'"});
    EXPECT_TRUE(store.page_csp_hashes("/big.txt").empty());
}

TEST(ContentLookup, NameForRequestPath) {
    // One slash goes from each end, percent escapes are decoded, and an empty result becomes
    // "index.html". The path "/" is left empty by the first step and so names the index page.
    const std::pair<std::string, std::string> cases[] = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/app/page", "app/page"},
        {"/docs/", "docs"},
        {"/a%20b", "a b"},
        {"/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"/bad%FF", "bad\xEF\xBF\xBD"},  // invalid UTF-8 after decoding is replaced
        {"/100%", "100%"},               // "%" without two hex digits stays
        {"/%zz", "%zz"},
        {"//x", "/x"},                    // only one leading "/" goes
        {"/x//", "x/"},                   // only one trailing "/" goes
        {"rel", "rel"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(content_name_for_path(path), name) << path;
}

// Records every name looked up and answers from a fixed set.
struct Recorder {
    std::set<std::string> present;
    std::vector<std::string> asked;
    std::optional<std::string> operator()(std::string_view name) {
        // Noted before the answer is decided, so that misses appear in the list as well as the
        // final hit.
        asked.emplace_back(name);
        if (present.count(std::string(name))) return "content of " + std::string(name);
        return std::nullopt;
    }
};

// The candidates are the name itself, the name with ".html", "index.html" below the name, and last
// the top-level "index.html". The search stops at the first hit, so docs.html wins over
// docs/index.html when both exist.
TEST(ContentLookup, TriesFourNamesInOrder) {
    struct Case {
        const char* path;
        std::set<std::string> present;
        std::vector<std::string> asked;
        std::string found_or_error;
    };
    // For "/" the first and last candidates are the same name, which is simply asked for twice.
    // The error gives the name derived from the path, not the last one tried.
    const Case cases[] = {
        {"/", {}, {"index.html", "index.html.html", "index.html/index.html", "index.html"},
         "asset not found: index.html"},
        {"/app/page", {}, {"app/page", "app/page.html", "app/page/index.html", "index.html"},
         "asset not found: app/page"},
        {"/a%20b", {}, {"a b", "a b.html", "a b/index.html", "index.html"}, "asset not found: a b"},
        {"/docs/", {"docs/index.html", "docs.html"}, {"docs", "docs.html"}, "docs.html"},
        {"/docs/", {"docs/index.html"}, {"docs", "docs.html", "docs/index.html"}, "docs/index.html"},
        {"/docs", {"docs", "docs.html"}, {"docs"}, "docs"},
        {"/app/page", {"index.html"}, {"app/page", "app/page.html", "app/page/index.html", "index.html"},
         "index.html"},
    };
    for (const auto& c : cases) {
        Recorder recorder{c.present, {}};
        // Passed by reference so that the calls reach this recorder; names noted in a copy would
        // be missing from the comparison below.
        auto found = lookup_content(c.path, std::ref(recorder));
        EXPECT_EQ(recorder.asked, c.asked) << c.path;
        if (found) {
            EXPECT_EQ(found->name, c.found_or_error) << c.path;
            EXPECT_EQ(found->bytes, "content of " + c.found_or_error);
        } else {
            EXPECT_EQ(found.error().text, c.found_or_error) << c.path;
        }
    }
}

TEST(ContentLookup, FromAStore) {
    ContentStore store({{"/docs.html", page_compressed()}, {"/bad.html", "garbage"}});
    // "docs" is not in the store, so the second candidate answers. The name found has no leading
    // slash, although the store's key has one.
    auto found = lookup_content(store, "/docs/");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "docs.html");
    EXPECT_EQ(found->bytes, kPageText);

    // An entry that does not decompress is missing, so the lookup goes on and fails.
    auto bad = lookup_content(store, "/bad");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text, "asset not found: bad");

    auto empty = lookup_content(ContentStore::compiled(), "/");
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().text, "asset not found: index.html");
}

}  // namespace
}  // namespace orvelin::identity
