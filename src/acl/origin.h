#pragma once

// Local or remote: where a call comes from, as far as permissions care.

#include <string>
#include <string_view>

#include "base/url.h"

namespace orvelin::acl {

inline constexpr std::string_view kLocalContentUrl = "bridge://localhost";

struct Origin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Remote;
    std::string url;  // the origin URL as received (for remote URL patterns)

    bool is_local() const { return kind == Kind::Local; }
};

// Local: the local-content scheme and domain, or the application URL's scheme,
// host and port (default ports count as none). Anything else, including an
// unparsable origin or "null", is remote.
Origin classify_origin(std::string_view origin_url, const Url& app_url);

}  // namespace orvelin::acl
