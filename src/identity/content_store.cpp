/*
 * Keeps Brotli-compressed files in a map and finds the one that answers a request path.
 * lookup_content turns the path into a name and tries it with its fallbacks; ContentStore::get
 * normalises each name into a key and decompresses what it finds. Keys are normalised both when
 * stored and when looked up, so names without a leading "/" still match. Decompressed bytes are
 * not kept, so each get repeats the work.
 */
#include "identity/content_store.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

#include "base/text.h"

namespace orvelin::identity {

namespace {

constexpr size_t kBrotliBufferSize = 4096;
// page_csp_hashes returns a reference to this for a page without hashes, so it has to outlive the
// call.
const std::vector<std::string> kNoHashes;

}  // namespace

std::string normalize_content_key(std::string_view path) {
    std::string key = to_valid_utf8(path);
    if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
    return key;
}

std::optional<std::string> brotli_decompress(std::string_view compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    const auto* data = reinterpret_cast<const uint8_t*>(compressed.data());
    size_t fed = 0;  // bytes of `compressed` handed to the decoder so far
    const uint8_t* next_in = data;
    size_t available_in = 0;
    uint8_t out[kBrotliBufferSize];
    std::string result;
    while (true) {
        // The decoder advances next_in and lowers available_in by what it took, so a new chunk is
        // due only at zero. An input of 5000 bytes is fed as 4096, then 904.
        if (available_in == 0 && fed < compressed.size()) {
            next_in = data + fed;
            available_in = std::min(kBrotliBufferSize, compressed.size() - fed);
            fed += available_in;
        }
        uint8_t* next_out = out;
        size_t available_out = sizeof out;
        BrotliDecoderResult status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
        // Appended before the status is looked at, since the round that reports success may also
        // have written the last bytes.
        result.append(reinterpret_cast<const char*>(out), size_t(next_out - out));
        switch (status) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is not what was stored.
            if (available_in != 0 || fed < compressed.size()) return std::nullopt;
            return result;
        // The buffer was full; the next round starts it afresh and goes on with whatever input is
        // left.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // Nothing is left to feed, so another round could make no progress and the loop would
            // not end.
            if (available_in == 0 && fed >= compressed.size()) return std::nullopt;  // truncated
            break;
        case BROTLI_DECODER_RESULT_ERROR:
        default:
            return std::nullopt;
        }
    }
}

ContentStore::ContentStore(Table compressed, std::vector<std::string> global_hashes, PageHashes page_hashes)
    : m_global_hashes(std::move(global_hashes)) {
    // Keys that normalise alike share one entry, and the later one in map order wins: given
    // "/a.js" and "a.js", the bytes of "a.js" stay.
    for (auto& [key, bytes] : compressed) m_table.insert_or_assign(normalize_content_key(key), std::move(bytes));
    for (auto& [key, hashes] : page_hashes) m_page_hashes.insert_or_assign(normalize_content_key(key), std::move(hashes));
}

ContentStore ContentStore::compiled() { return ContentStore(); }

std::optional<std::string> ContentStore::get(std::string_view key) const {
    auto found = m_table.find(normalize_content_key(key));
    if (found == m_table.end()) return std::nullopt;
    return brotli_decompress(found->second);
}

void ContentStore::for_each(const std::function<void(std::string_view key, std::string_view bytes)>& visit) const {
    for (const auto& [key, compressed] : m_table)
        if (auto bytes = brotli_decompress(compressed)) visit(key, *bytes);
}

const std::vector<std::string>& ContentStore::page_csp_hashes(std::string_view key) const {
    auto found = m_page_hashes.find(normalize_content_key(key));
    return found == m_page_hashes.end() ? kNoHashes : found->second;
}

std::string content_name_for_path(std::string_view request_path) {
    // Cut before decoding, so "/docs/" gives "docs" but "/docs%2F" gives "docs/". A plain "/"
    // becomes empty here and ends as "index.html".
    if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
    std::string name = to_valid_utf8(percent_decode(request_path));
    if (name.empty()) return "index.html";
    if (name.front() == '/') name.erase(0, 1);
    return name;
}

Result<FoundContent> lookup_content(std::string_view request_path, const ContentGetter& get) {
    std::string name = content_name_for_path(request_path);
    // For "/about" these are "about", "about.html", "about/index.html" and "index.html". Because
    // of the last, an unknown path gets the root page, and the error below appears only when that
    // is missing too.
    const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
    for (const auto& candidate : candidates)
        if (auto bytes = get(candidate)) return FoundContent{candidate, std::move(*bytes)};
    return make_error("asset not found: " + name);
}

Result<FoundContent> lookup_content(const ContentStore& store, std::string_view request_path) {
    return lookup_content(request_path, [&](std::string_view name) { return store.get(name); });
}

}  // namespace orvelin::identity
