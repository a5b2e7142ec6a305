#include "platform/gtk/scheme_responder.h"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

constexpr int kUnansweredStatus = 500;
constexpr const char* kUnansweredText = "request was not answered";

// libsoup drops (with a warning) header names and values that would break the
// message framing; skipping them here keeps that decision visible.
bool valid_header_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7f || c == ':') return false;
    return true;
}

bool valid_header_value(std::string_view value) {
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

void free_body(gpointer body) { delete static_cast<std::string*>(body); }

}  // namespace

shell::HttpResponse plain_text_failure(int status, std::string text) {
    shell::HttpResponse response;
    response.status = status;
    response.headers.set("Content-Type", "text/plain");
    response.headers.set("Access-Control-Allow-Origin", "*");
    response.headers.set("Access-Control-Expose-Headers", "Bridge-Response");
    response.body = std::move(text);
    return response;
}

void finish_scheme_request(WebKitURISchemeRequest* request, shell::HttpResponse response) {
    // The engine's status line needs a real HTTP status; anything else is a
    // fault of the answering code and becomes an internal error.
    int status = (response.status >= 100 && response.status <= 599) ? response.status : 500;

    auto* body = new std::string(std::move(response.body));
    gsize length = body->size();
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(body->data(), length, free_body, body);
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));

    auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(status), nullptr);

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers.entries()) {
        if (!valid_header_name(name) || !valid_header_value(value)) continue;
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (auto type = response.headers.get("Content-Type"); type && valid_header_value(*type))
        webkit_uri_scheme_response_set_content_type(reply.get(), std::string(*type).c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership

    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

GtkSchemeResponder::GtkSchemeResponder(GObjectPtr<WebKitURISchemeRequest> request)
    : m_request(std::move(request)) {}

GtkSchemeResponder::~GtkSchemeResponder() {
    if (!m_request) return;
    auto request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(m_request));
    run_on_main([request] {
        finish_scheme_request(request->get(),
                              plain_text_failure(kUnansweredStatus, kUnansweredText));
    });
}

void GtkSchemeResponder::respond(shell::HttpResponse response) {
    if (!m_request) return;  // answered already: a second answer is dropped
    if (on_main_thread()) {
        // Most answers are given on the main thread, inside the request's own
        // handler: finish at once, without the hand-over a worker needs.
        auto request = std::move(m_request);
        finish_scheme_request(request.get(), std::move(response));
        return;
    }
    auto request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(m_request));
    auto answer = std::make_shared<shell::HttpResponse>(std::move(response));
    run_on_main([request, answer] { finish_scheme_request(request->get(), std::move(*answer)); });
}

}  // namespace orvelin::gtk
