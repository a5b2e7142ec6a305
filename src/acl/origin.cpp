#include "acl/origin.h"

namespace orvelin::acl {
namespace {

bool is_local_content(const Url& url) { return url.scheme == "bridge" && url.host == "localhost"; }

// The application URL can name the origin URL relatively exactly when both
// are hierarchical and share scheme, host and port; the parser has already
// dropped default ports, so ":443" on https equals no port.
bool is_application_origin(const Url& url, const Url& app_url) {
    if (url.opaque_path || app_url.opaque_path) return false;
    return url.scheme == app_url.scheme && url.host == app_url.host && url.port == app_url.port;
}

}  // namespace

Origin classify_origin(std::string_view origin_url, const Url& app_url) {
    Origin origin;
    origin.url = std::string(origin_url);
    auto parsed = parse_url(origin_url);
    if (parsed && (is_local_content(*parsed) || is_application_origin(*parsed, app_url))) {
        origin.kind = Origin::Kind::Local;
    }
    return origin;
}

}  // namespace orvelin::acl
