#pragma once

// The embedded content store: files the program could serve to its own web
// view under the local-content address, kept Brotli-compressed and keyed by
// their path from the site root. This program's store is empty, but lookups
// follow the same rules as for a full one.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvelin::identity {

// A content key: the path as valid UTF-8 (lossy), with "/" put in front when
// it does not begin with one.
std::string normalize_content_key(std::string_view path);

// Decompresses a whole Brotli stream, feeding and draining the decoder in
// 4096-byte steps. A corrupt or truncated stream, or trailing bytes after its
// end, gives nothing.
std::optional<std::string> brotli_decompress(std::string_view compressed);

class ContentStore {
public:
    // Content key -> Brotli-compressed bytes.
    using Table = std::map<std::string, std::string, std::less<>>;
    // Content key of an HTML file -> its content-security hash sources.
    using PageHashes = std::map<std::string, std::vector<std::string>, std::less<>>;

    ContentStore() = default;
    // Keys of both maps are normalised as content keys.
    explicit ContentStore(Table compressed, std::vector<std::string> global_hashes = {},
                          PageHashes page_hashes = {});

    // This program's store: no files and no hashes.
    static ContentStore compiled();

    // The decompressed bytes under that key (normalised first); nothing when
    // the key is absent or its stream does not decompress.
    std::optional<std::string> get(std::string_view key) const;

    // Calls `visit` with every key and its decompressed bytes, in key order;
    // entries whose stream does not decompress are skipped.
    void for_each(const std::function<void(std::string_view key, std::string_view bytes)>& visit) const;

    size_t size() const { return m_table.size(); }
    bool empty() const { return m_table.empty(); }

    const std::vector<std::string>& global_csp_hashes() const { return m_global_hashes; }
    // The hash sources of one HTML file; empty when it has none.
    const std::vector<std::string>& page_csp_hashes(std::string_view key) const;

private:
    Table m_table;
    std::vector<std::string> m_global_hashes;
    PageHashes m_page_hashes;
};

// What a content lookup found: the name that hit and its bytes.
struct FoundContent {
    std::string name;
    std::string bytes;
};

// The name a request path is looked up under: one trailing "/" removed,
// percent-decoded (lossy UTF-8), then "index.html" when empty, otherwise
// without one leading "/".
std::string content_name_for_path(std::string_view request_path);

// Looks up the name for `request_path`, then that name + ".html", then name +
// "/index.html", then "index.html", taking the first hit. When all miss, the
// error is "asset not found: " and the name. `get` answers one lookup by name.
using ContentGetter = std::function<std::optional<std::string>(std::string_view name)>;
Result<FoundContent> lookup_content(std::string_view request_path, const ContentGetter& get);
Result<FoundContent> lookup_content(const ContentStore& store, std::string_view request_path);

}  // namespace orvelin::identity
