#pragma once

// Turns an engine scheme request into a shell::SchemeRequest. The body is
// read asynchronously in chunks, so a request of several megabytes never
// blocks the main loop; only then is the request handed to the delegate of
// the web view that issued it.

#include <webkit2/webkit2.h>

#include <memory>

namespace orvelin::gtk {

class WebContextHost;

void read_scheme_request(WebKitURISchemeRequest* request, std::weak_ptr<WebContextHost> host);

}  // namespace orvelin::gtk
