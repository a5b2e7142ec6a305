#include "platform/gtk/error_pages.h"

#include <utility>

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

shell::LoadFailure load_failure_of(const GError* error) {
    using shell::LoadFailure;
    if (!error) return LoadFailure::Other;
    // Loads ended on purpose: replaced by another load or stopped
    // (WebKit's cancelled), a download or a refusal by a policy decision,
    // a 204 answer (interrupted by a policy change), a plug-in's own load.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
        error->domain == WEBKIT_DOWNLOAD_ERROR)
        return LoadFailure::Cancelled;
    if (error->domain == G_RESOLVER_ERROR) return LoadFailure::NameNotFound;
    if (error->domain == G_TLS_ERROR) return LoadFailure::SecureConnectionFailed;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_NETWORK_UNREACHABLE: return LoadFailure::NoRoute;
            case G_IO_ERROR_HOST_UNREACHABLE: return LoadFailure::HostUnreachable;
            case G_IO_ERROR_CONNECTION_REFUSED: return LoadFailure::ConnectionRefused;
            case G_IO_ERROR_HOST_NOT_FOUND: return LoadFailure::NameNotFound;
            case G_IO_ERROR_TIMED_OUT: return LoadFailure::TimedOut;
            // Measured: a name server that never answers ends the load after
            // about 6 s with GIO's "Operation was cancelled"; loads cancelled
            // on purpose come as WebKit's own error above.
            case G_IO_ERROR_CANCELLED: return LoadFailure::TimedOut;
            case G_IO_ERROR_CONNECTION_CLOSED:  // also "broken pipe"
            case G_IO_ERROR_NOT_CONNECTED:
                return LoadFailure::ConnectionReset;
            default: break;
        }
    }
    return LoadFailure::Other;
}

shell::LoadFailure load_failure_of(GTlsCertificateFlags errors) {
    using shell::LoadFailure;
    if (errors & G_TLS_CERTIFICATE_UNKNOWN_CA) return LoadFailure::CertificateUntrusted;
    if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) return LoadFailure::CertificateWrongHost;
    if (errors & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED))
        return LoadFailure::CertificateExpired;
    return LoadFailure::CertificateInvalid;
}

namespace {

std::string random_nonce() {
    g_autofree char* uuid = g_uuid_string_random();
    std::string nonce;
    for (const char* c = uuid; *c; ++c)
        if (*c != '-') nonce += *c;
    return nonce;
}

const char* uri_of(WebKitBackForwardListItem* item) {
    return item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
}

}  // namespace

ErrorPages::ErrorPages(WebKitWebView* view, shell::PageIdentity identity)
    : m_view(view),
      m_identity(std::move(identity)),
      m_recovery(m_identity.app_url, m_identity.app_name) {
    // Before the view's own policies, which decide and stop the emission.
    m_signals.emplace_back(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    m_signals.emplace_back(view, "load-changed", G_CALLBACK(on_load_changed), this);
    m_signals.emplace_back(view, "load-failed", G_CALLBACK(on_load_failed), this);
    m_signals.emplace_back(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
    m_signals.emplace_back(g_network_monitor_get_default(), "network-changed",
                           G_CALLBACK(on_network_changed), this);
}

ErrorPages::~ErrorPages() {
    cancel_timer();
    if (m_idle) g_source_remove(m_idle);
}

void ErrorPages::cancel_timer() {
    if (m_timer) g_source_remove(m_timer);
    m_timer = 0;
}

gboolean ErrorPages::on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                      WebKitPolicyDecisionType type, gpointer data) {
    // A navigation of the page or the person: whatever load start follows is
    // theirs, not an error page's that never started.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        static_cast<ErrorPages*>(data)->m_page_requested = false;
    return FALSE;
}

void ErrorPages::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    guarded([&] {
        auto* self = static_cast<ErrorPages*>(data);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                if (self->m_page_requested) {
                    self->m_page_requested = false;
                    self->m_page_loading = true;
                } else {
                    self->m_page_loading = false;
                    self->cancel_timer();
                    self->m_recovery.load_started(shell::LoadRecovery::Clock::now());
                }
                break;
            case WEBKIT_LOAD_COMMITTED:
                if (!self->m_page_loading) self->m_recovery.page_committed();
                break;
            case WEBKIT_LOAD_FINISHED:
                self->m_page_loading = false;
                break;
            case WEBKIT_LOAD_REDIRECTED:
                break;
        }
    });
}

gboolean ErrorPages::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer data) {
    return guarded_or<gboolean>(FALSE, [&]() -> gboolean {
        auto* self = static_cast<ErrorPages*>(data);
        return self->failed(uri ? uri : "", load_failure_of(error), error ? error->message : "");
    });
}

gboolean ErrorPages::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                   GTlsCertificateFlags errors, gpointer data) {
    // Handled or not, there is no way past the certificate: returning FALSE
    // would only let the engine report the load as failed again.
    return guarded_or<gboolean>(TRUE, [&]() -> gboolean {
        auto* self = static_cast<ErrorPages*>(data);
        self->failed(uri ? uri : "", load_failure_of(errors), "");
        return TRUE;
    });
}

bool ErrorPages::failed(const std::string& uri, shell::LoadFailure failure,
                        const std::string& text) {
    if (uri.empty()) return false;  // nowhere to show a page: the engine's own
    const bool offline =
        !g_network_monitor_get_network_available(g_network_monitor_get_default());
    auto page = m_recovery.load_failed({.url = uri, .failure = failure, .error_text = text},
                                       offline, previous_url(uri));
    if (!page) return false;  // on purpose: the engine shows nothing either
    show(*page);
    return true;
}

// The history entry the person came from: the current one while the failed
// load has not replaced it, the one before when the failed load was a reload
// of an error page.
std::optional<std::string> ErrorPages::previous_url(const std::string& failed_uri) const {
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view);
    const char* current = uri_of(webkit_back_forward_list_get_current_item(list));
    if (current && failed_uri != current) return std::string(current);
    if (const char* back = uri_of(webkit_back_forward_list_get_back_item(list)))
        return std::string(back);
    return std::nullopt;
}

void ErrorPages::show(const shell::ErrorPage& page) {
    cancel_timer();
    std::string html = shell::render_error_page(page, m_identity, random_nonce());
    m_page_requested = true;
    webkit_web_view_load_alternate_html(m_view, html.c_str(), page.url.c_str(), page.url.c_str());
    if (page.retry_in_seconds)
        m_timer = g_timeout_add_seconds(static_cast<guint>(*page.retry_in_seconds),
                                        on_retry_timeout, this);
}

gboolean ErrorPages::on_retry_timeout(gpointer data) {
    guarded([&] {
        auto* self = static_cast<ErrorPages*>(data);
        self->m_timer = 0;
        if (self->m_recovery.retry_due()) webkit_web_view_reload(self->m_view);
    });
    return G_SOURCE_REMOVE;
}

void ErrorPages::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    guarded([&] {
        auto* self = static_cast<ErrorPages*>(data);
        if (!available || !self->m_recovery.network_back()) return;
        self->cancel_timer();
        webkit_web_view_reload(self->m_view);
    });
}

void ErrorPages::process_ended(WebKitWebProcessTerminationReason reason) {
    cancel_timer();
    if (m_recovery.process_ended(shell::LoadRecovery::Clock::now()) ==
        shell::LoadRecovery::AfterProcessEnd::Reload) {
        webkit_web_view_reload(m_view);
        return;
    }
    const char* current = webkit_web_view_get_uri(m_view);
    std::string uri = current ? current : m_identity.app_url;
    shell::ProcessEnd end = shell::ProcessEnd::Crashed;
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = shell::ProcessEnd::OutOfMemory;
    else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) end = shell::ProcessEnd::Ended;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view);
    std::optional<std::string> previous;
    if (const char* back = uri_of(webkit_back_forward_list_get_back_item(list))) previous = back;
    // Handed to the engine from the main loop, once it has finished
    // reporting the end of the process.
    m_stopped_page = m_recovery.stopped_page(uri, end, previous);
    if (!m_idle) m_idle = g_idle_add(on_show_stopped, this);
}

gboolean ErrorPages::on_show_stopped(gpointer data) {
    guarded([&] {
        auto* self = static_cast<ErrorPages*>(data);
        self->m_idle = 0;
        if (auto page = std::exchange(self->m_stopped_page, std::nullopt)) self->show(*page);
    });
    return G_SOURCE_REMOVE;
}

}  // namespace orvelin::gtk
