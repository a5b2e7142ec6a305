#pragma once

// A URL parser for what this program needs of the WHATWG URL Standard:
// special schemes (http, https, ws, wss, ftp, file) with host, port and path,
// other schemes with or without an authority (bridge://localhost, ipc://...),
// lower-cased schemes and special hosts, default ports dropped, IPv4 and IPv6
// addresses in their canonical form, percent-decoding of special hosts, and
// "." / ".." path segments. There is no base URL, so every input must be
// absolute, and no internationalised domain names: a special host that is not
// ASCII after percent-decoding is refused rather than guessed at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvelin {

struct Url {
    std::string scheme;    // lower case, without ":"
    std::string username;  // percent-encoded
    std::string password;  // percent-encoded
    // Absent for "mailto:x" and "foo:/x". Special hosts are lower case and
    // decoded; IPv6 addresses keep their brackets ("[::1]"); other schemes keep
    // the host as written (percent-encoded), as the standard's opaque hosts do.
    std::optional<std::string> host;
    std::optional<uint16_t> port;         // absent when not given or equal to the default
    std::string path;                     // as serialized ("/" for special schemes without one)
    bool opaque_path = false;             // "mailto:x", "data:..." - cannot be a base
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    bool is_special() const;
    std::string serialize() const;

    bool operator==(const Url&) const = default;
};

std::optional<uint16_t> default_port(std::string_view scheme);

// Fails with a short description ("relative URL without a base", "invalid port", ...).
Result<Url> parse_url(std::string_view input);

}  // namespace orvelin
