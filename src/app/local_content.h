#pragma once

// Answers the web view's requests to the local-content scheme from the
// embedded content store.

#include <string>
#include <string_view>

#include "acl/origin.h"
#include "identity/content_store.h"
#include "shell/scheme.h"

namespace orvelin::app {

using acl::kLocalContentUrl;  // "bridge://localhost"

// The request path of a local-content URL: the URL is cut at its first "?" or
// "#"; what follows "bridge://localhost" is the path, or nothing when the URL
// has nothing after it or does not begin with it.
std::string_view local_content_path(std::string_view request_url);

// The answer to one local-content request. Found content: status 200 with a
// content type from the name's extension. Missing content: status 500,
// "text/plain", and the not-found text as body. Both carry
// Access-Control-Allow-Origin: `allowed_origin` (the origin of the web view's
// initial URL).
shell::HttpResponse local_content_response(const identity::ContentStore& store,
                                           std::string_view request_url,
                                           std::string_view allowed_origin);

}  // namespace orvelin::app
