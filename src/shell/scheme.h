#pragma once

// A custom-scheme request as the web view hands it over, and the one-shot
// responder that answers it. The back end reads the whole body before the
// request reaches portable code, without blocking the main loop.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace orvelin::shell {

// Header names compare case-insensitively; values are raw bytes as received.
class Headers {
public:
    using Entry = std::pair<std::string, std::string>;

    void add(std::string name, std::string value) {
        m_entries.emplace_back(std::move(name), std::move(value));
    }
    // Replaces every entry of that name with one.
    void set(std::string_view name, std::string value) {
        remove(name);
        m_entries.emplace_back(std::string(name), std::move(value));
    }
    void remove(std::string_view name) {
        std::erase_if(m_entries,
                      [&](const Entry& e) { return equal_ignoring_ascii_case(e.first, name); });
    }
    std::optional<std::string_view> get(std::string_view name) const {
        for (const auto& e : m_entries)
            if (equal_ignoring_ascii_case(e.first, name)) return std::string_view(e.second);
        return std::nullopt;
    }
    void reserve(size_t count) { m_entries.reserve(count); }
    const std::vector<Entry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
};

// Bodies up to this size are always read whole, so their calls' answers are
// the same whether or not a larger body would have been read (see
// WindowDelegate::wants_scheme_body).
inline constexpr size_t kSmallBodyLimit = 256 * 1024;

struct SchemeRequest {
    std::string scheme;  // "ipc" or "bridge"
    std::string method;  // "POST", "GET", ...
    std::string uri;     // the full request URI as the engine reports it
    std::string path;    // the URI's path, still percent-encoded
    Headers headers;
    std::string body;  // raw bytes; empty when the request had none
    // False when the back end did not read the body because the delegate
    // said the call's outcome does not depend on it (wants_scheme_body).
    bool body_read = true;
};

struct HttpResponse {
    int status = 200;
    Headers headers;
    std::string body;
};

// Finishes one scheme request. Back ends guarantee the request is finished
// exactly once: a responder destroyed without an answer finishes it with a 500.
class SchemeResponder {
public:
    virtual ~SchemeResponder() = default;
    virtual void respond(HttpResponse response) = 0;
};

}  // namespace orvelin::shell
