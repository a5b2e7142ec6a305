#pragma once

// Answers one custom-scheme request of the web engine. The responder owns a
// reference to the request and finishes it exactly once: with the answer
// given to respond(), or with a 500 when it is released unanswered. Both may
// happen on any thread; the engine is only touched on the main thread.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "shell/scheme.h"

namespace orvelin::gtk {

class GtkSchemeResponder final : public shell::SchemeResponder {
public:
    explicit GtkSchemeResponder(GObjectPtr<WebKitURISchemeRequest> request);
    ~GtkSchemeResponder() override;
    GtkSchemeResponder(const GtkSchemeResponder&) = delete;
    GtkSchemeResponder& operator=(const GtkSchemeResponder&) = delete;

    void respond(shell::HttpResponse response) override;

private:
    GObjectPtr<WebKitURISchemeRequest> m_request;
};

// A text/plain failure that the page can read across origins (it carries the
// same CORS headers as every bridge answer).
shell::HttpResponse plain_text_failure(int status, std::string text);

// Finishes the request with the response. Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, shell::HttpResponse response);

}  // namespace orvelin::gtk
