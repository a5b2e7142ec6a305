#pragma once

// How the person is told which site asks for a permission or shows a
// notification. A page chooses its own host name, so it can make one that
// reads like another site at its start ("bank.example.com.evil.test") or is
// too long to show whole: the site is named by its registrable domain (the
// public suffix and one label before it), which a page cannot choose, and
// the full origin comes second, shortened in the middle so that its end,
// where that domain is, always shows.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvelin::shell {

// The registrable domain of a host name by the public-suffix list (the back
// end has one); nothing for a host that is a public suffix itself, a single
// label or an address.
using RegistrableDomain = std::function<std::optional<std::string>(const std::string& host)>;

struct SiteName {
    // "example.co.uk"; the host itself where it has no registrable domain
    // ("127.0.0.1", "localhost", "[::1]").
    std::string site;
    // "https://login.example.co.uk:8443": scheme, host and port, never a
    // user name or a path; at most kOriginShown characters, "…" in the middle.
    std::string origin;
};

inline constexpr size_t kOriginShown = 64;

// The host of an origin that names a site: an http or https origin with a
// host. Anything else (an opaque origin "null", about:, data:, file:) names
// none, and nothing is asked or shown on its behalf.
std::optional<std::string> site_host(std::string_view origin);

// Whether two origins are the same (scheme, host and port); an origin
// without a host is nobody's.
bool same_origin(std::string_view a, std::string_view b);

std::optional<SiteName> site_name(std::string_view origin, const RegistrableDomain& registrable);

// The text with characters taken out of its middle and "…" put in their
// place, so that it is at most `limit` characters long (UTF-8).
std::string elide_middle(std::string_view text, size_t limit);

}  // namespace orvelin::shell
