/*
 * Derives what is shown for an origin. site_name parses it, lets site_host refuse origins that
 * name no site, asks the callback for a registrable domain, then builds scheme, host and port from
 * the parsed parts and shortens them with elide_middle. Lengths are counted in UTF-8 characters,
 * not bytes.
 */
#include "shell/site_name.h"

#include <vector>

#include "base/url.h"

namespace orvelin::shell {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Continuation bytes have the bits 10xxxxxx: 0xA6 masks to 0x80, while ASCII 0x41 gives 0x40 and
// the lead byte 0xE2 gives 0xC0.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The byte offsets at which the characters of a UTF-8 text start.
std::vector<size_t> character_starts(std::string_view text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (!is_continuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
    return starts;
}

bool is_address(const std::string& host) {
    if (host.empty()) return false;
    if (host.front() == '[') return true;  // IPv6
    // The URL parser writes IPv4 addresses in dotted decimal.
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

std::optional<std::string> site_host(std::string_view origin) {
    auto url = parse_url(origin);
    if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
    if (!url->host || url->host->empty()) return std::nullopt;
    return *url->host;
}

bool same_origin(std::string_view a, std::string_view b) {
    auto first = parse_url(a);
    auto second = parse_url(b);
    if (!first || !second || !first->host || !second->host) return false;
    return first->scheme == second->scheme && *first->host == *second->host && first->port == second->port;
}

std::optional<SiteName> site_name(std::string_view origin, const RegistrableDomain& registrable) {
    auto url = parse_url(origin);
    if (!url) return std::nullopt;
    auto host = site_host(origin);
    if (!host) return std::nullopt;
    SiteName name;
    name.site = *host;
    // An empty callback is allowed; the site then stays the full host, as it does for an address
    // or when no domain is found.
    if (!is_address(*host) && registrable) {
        if (auto domain = registrable(*host); domain && !domain->empty()) name.site = *domain;
    }
    std::string full = url->scheme + "://" + *host;
    if (url->port) full += ":" + std::to_string(*url->port);
    name.origin = elide_middle(full, kOriginShown);
    return name;
}

std::string elide_middle(std::string_view text, size_t limit) {
    std::vector<size_t> starts = character_starts(text);
    if (starts.size() <= limit) return std::string(text);
    // Without this return, `limit - 1` would wrap around to a huge unsigned value.
    if (limit == 0) return {};
    // The end names the site, so it keeps the larger share.
    const size_t kept = limit - 1;
    // With the limit of 64, 63 characters are kept: 21 at the head and 42 at the tail, with the
    // ellipsis as the 64th.
    const size_t head = kept / 3;
    const size_t tail = kept - head;
    // `starts` holds byte offsets of whole characters, so the cut cannot split a multi-byte one.
    std::string out(text.substr(0, starts[head]));
    out += kEllipsis;
    out += text.substr(starts[starts.size() - tail]);
    return out;
}

}  // namespace orvelin::shell
