#include "platform/gtk/scheme_request_reader.h"

#include <libsoup/soup.h>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/scheme_responder.h"
#include "platform/gtk/web_context.h"

namespace orvelin::gtk {

namespace {

constexpr gsize kChunkSize = 256 * 1024;
// How much of a body is read at once, on the spot, when the stream can say
// without waiting whether data is there. A call's body is small and in
// memory: reading it here answers the call in the same main-loop iteration,
// where two asynchronous reads (the data, then the end) would each cost one.
// A larger body goes on in asynchronous chunks, so the loop keeps running.
constexpr gsize kReadAtOnceLimit = shell::kSmallBodyLimit;
constexpr const char* kNoWebView = "failed to acquire webview reference";
constexpr const char* kBodyReadFailed = "failed to read request body";

// One request while its body is read. The web view is held weakly: if it
// goes away in the meantime, the request is answered with a failure.
class PendingRequest {
public:
    PendingRequest(WebKitURISchemeRequest* request, std::weak_ptr<WebContextHost> host)
        : m_request(GObjectPtr<WebKitURISchemeRequest>::ref(request)), m_host(std::move(host)) {
        g_weak_ref_init(&m_view, webkit_uri_scheme_request_get_web_view(request));
        describe();
    }
    ~PendingRequest() {
        g_weak_ref_clear(&m_view);
        // Any path that forgot to answer still finishes the request.
        guarded([&] { fail(kBodyReadFailed); });
    }
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    static void start(std::unique_ptr<PendingRequest> pending) {
        GInputStream* body = webkit_uri_scheme_request_get_http_body(pending->m_request.get());
        if (!body) {
            pending->deliver();
            return;
        }
        pending->m_stream = GObjectPtr<GInputStream>::adopt(body);
        switch (pending->read_available()) {
            case ReadState::Complete:
                pending->m_stream.reset();
                pending->deliver();
                return;
            case ReadState::Failed:
                pending->fail(kBodyReadFailed);
                return;
            case ReadState::MoreToCome:
                read_on(std::move(pending));
                return;
        }
    }

private:
    enum class ReadState { Complete, MoreToCome, Failed };

    // Reads what is there without waiting, up to kReadAtOnceLimit bytes.
    ReadState read_available() {
        GInputStream* stream = m_stream.get();
        if (!G_IS_POLLABLE_INPUT_STREAM(stream) ||
            !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream)))
            return ReadState::MoreToCome;
        std::string& body = m_message.body;
        char buffer[16 * 1024];
        while (body.size() < kReadAtOnceLimit) {
            g_autoptr(GError) error = nullptr;
            gssize got = g_pollable_input_stream_read_nonblocking(
                G_POLLABLE_INPUT_STREAM(stream), buffer, sizeof buffer, nullptr, &error);
            if (got == 0) return ReadState::Complete;
            if (got < 0)
                return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)
                           ? ReadState::MoreToCome
                           : ReadState::Failed;
            body.append(buffer, static_cast<size_t>(got));
        }
        return ReadState::MoreToCome;
    }

    void describe() {
        WebKitURISchemeRequest* request = m_request.get();
        auto text = [](const char* value) { return value ? std::string(value) : std::string(); };
        m_message.scheme = text(webkit_uri_scheme_request_get_scheme(request));
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        m_message.method = method ? method : "GET";
        m_message.uri = text(webkit_uri_scheme_request_get_uri(request));
        m_message.path = text(webkit_uri_scheme_request_get_path(request));
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
            soup_message_headers_foreach(
                headers,
                [](const char* name, const char* value, gpointer data) {
                    static_cast<shell::Headers*>(data)->add(name ? name : "", value ? value : "");
                },
                &m_message.headers);
        }
    }

    // Reads the next chunk, unless the body has grown past what is always
    // read whole and its call cannot use it: a call that will be dropped or
    // refused is answered without its body, which is then not held in memory.
    static void read_on(std::unique_ptr<PendingRequest> pending) {
        if (!pending->m_asked && pending->m_message.body.size() > kReadAtOnceLimit) {
            pending->m_asked = true;
            if (!pending->wants_body()) {
                pending->skip_body();
                return;
            }
        }
        read_next(std::move(pending));
    }

    static void read_next(std::unique_ptr<PendingRequest> pending) {
        GInputStream* stream = pending->m_stream.get();
        g_input_stream_read_bytes_async(stream, kChunkSize, G_PRIORITY_DEFAULT, nullptr, on_chunk,
                                        pending.release());
    }

    static void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(data));
        guarded([&] {
            g_autoptr(GError) error = nullptr;
            g_autoptr(GBytes) chunk =
                g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
            if (!chunk) {
                pending->fail(kBodyReadFailed);
                return;
            }
            gsize size = 0;
            const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
            if (size == 0) {
                pending->m_stream.reset();
                pending->deliver();
                return;
            }
            pending->m_message.body.append(bytes, size);
            read_on(std::move(pending));
        });
        // Whatever was thrown, `pending` answers in its destructor if it still can.
    }

    shell::WindowDelegate* delegate() {
        auto view = GObjectPtr<WebKitWebView>::adopt(
            static_cast<WebKitWebView*>(g_weak_ref_get(&m_view)));
        auto host = m_host.lock();
        return (view && host) ? host->route(view.get()) : nullptr;
    }

    bool wants_body() {
        shell::WindowDelegate* target = delegate();
        return target && target->wants_scheme_body(m_message);
    }

    void skip_body() {
        m_stream.reset();
        std::string().swap(m_message.body);
        m_message.body_read = false;
        deliver();
    }

    void fail(const char* text) {
        if (!m_request) return;
        auto request = std::move(m_request);
        finish_scheme_request(request.get(), plain_text_failure(500, text));
    }

    void deliver() {
        shell::WindowDelegate* target = delegate();
        if (!target) {
            fail(kNoWebView);
            return;
        }
        auto responder = std::make_unique<GtkSchemeResponder>(std::move(m_request));
        target->on_scheme_request(std::move(m_message), std::move(responder));
    }

    GObjectPtr<WebKitURISchemeRequest> m_request;
    std::weak_ptr<WebContextHost> m_host;
    GWeakRef m_view;
    GObjectPtr<GInputStream> m_stream;
    shell::SchemeRequest m_message;
    bool m_asked = false;  // whether the delegate was asked for the rest of the body
};

}  // namespace

void read_scheme_request(WebKitURISchemeRequest* request, std::weak_ptr<WebContextHost> host) {
    PendingRequest::start(std::make_unique<PendingRequest>(request, std::move(host)));
}

}  // namespace orvelin::gtk
