#include "platform/gtk/web_context.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/scheme_request_reader.h"

namespace orvelin::gtk {

namespace {

// The engine keeps the scheme handler for the context's lifetime; it holds a
// weak reference to the host and frees it through the destroy notify.
using HostRef = std::weak_ptr<WebContextHost>;

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    // A request must be finished whatever happens here; if reading it cannot
    // even start, the reader's own failure path answers it.
    guarded([&] { read_scheme_request(request, *static_cast<HostRef*>(data)); });
}

void free_host_ref(gpointer data) { delete static_cast<HostRef*>(data); }

}  // namespace

Result<std::shared_ptr<WebContextHost>> WebContextHost::create(const WebContextOptions& options) {
    std::shared_ptr<WebContextHost> host(new WebContextHost());
    host->m_mock_capture_devices = options.mock_capture_devices;

    const char* data_dir = options.data_directory.empty() ? nullptr : options.data_directory.c_str();
    const char* cache_dir =
        options.cache_directory.empty() ? nullptr : options.cache_directory.c_str();
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
    if (!manager) return Error{"failed to create the website data manager"};

    // Without persistent storage cookies live in memory only and are gone at
    // the next start; the data directory then holds them in SQLite.
    if (data_dir) {
        g_autofree char* cookie_file = g_build_filename(data_dir, "cookies.sqlite", nullptr);
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file,
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }

    host->m_context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!host->m_context) return Error{"failed to create the web context"};

    // Confines the web content processes; must be set before the first one starts.
    webkit_web_context_set_sandbox_enabled(host->m_context.get(), TRUE);

    if (auto registered = host->register_schemes(); !registered) return registered.error();

    // Links with a download attribute bypass the response decision and go
    // straight to a download: cancelling here means no file is ever written.
    host->m_download_started =
        SignalConnection(host->m_context.get(), "download-started",
                         G_CALLBACK(on_download_started), nullptr);
    return host;
}

WebContextHost::~WebContextHost() = default;

Result<void> WebContextHost::register_schemes() {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    if (!security) return Error{"failed to register URI schemes: no security manager"};
    for (const char* scheme : {kIpcScheme, kLocalContentScheme}) {
        webkit_web_context_register_uri_scheme(m_context.get(), scheme, on_scheme_request,
                                               new HostRef(weak_from_this()), free_host_ref);
        // Secure, or an https page's fetch is blocked as mixed content; CORS
        // enabled, or the fetch is refused outright. Never local: local schemes
        // are unreachable from web pages.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    return {};
}

void WebContextHost::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    guarded([&] { webkit_download_cancel(download); });
}

void WebContextHost::add_route(WebKitWebView* view, shell::WindowDelegate* delegate) {
    m_routes[view] = delegate;
}

void WebContextHost::remove_route(WebKitWebView* view) { m_routes.erase(view); }

shell::WindowDelegate* WebContextHost::route(WebKitWebView* view) const {
    auto it = m_routes.find(view);
    return it == m_routes.end() ? nullptr : it->second;
}

}  // namespace orvelin::gtk
