#include "platform/gtk/web_context.h"

#include <enchant.h>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/scheme_request_reader.h"
#include "shell/spelling_languages.h"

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

// A question shows on the window of the web view that asks.
GtkWindow* window_of(const shell::PermissionQuestion& question) {
    if (!question.source) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(const_cast<void*>(question.source)));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

WebContextHost::WebContextHost(std::string application_origin)
    : m_permission_dialogs(window_of,
                           [this](uint64_t id, shell::PermissionDecision decision) {
                               m_permissions.answer(id, decision);
                           }),
      m_permissions(m_permission_dialogs, std::move(application_origin)) {}

Result<std::shared_ptr<WebContextHost>> WebContextHost::create(const WebContextOptions& options) {
    std::shared_ptr<WebContextHost> host(new WebContextHost(options.notifications.application_origin));
    host->m_mock_capture_devices = options.mock_capture_devices;
    host->m_application_name = options.application_name;
    host->m_application_url = options.application_url;
    host->m_notifications = std::make_unique<DesktopNotifications>(options.notifications);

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
    host->schedule_spelling();

    // Links with a download attribute bypass the response decision and go
    // straight to a download: cancelling here means no file is ever written.
    host->m_download_started =
        SignalConnection(host->m_context.get(), "download-started",
                         G_CALLBACK(on_download_started), nullptr);
    return host;
}

WebContextHost::~WebContextHost() {
    if (m_spelling_timeout) g_source_remove(m_spelling_timeout);
}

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

std::vector<std::string> WebContextHost::spelling_languages() const {
    std::vector<std::string> languages;
    if (!webkit_web_context_get_spell_checking_enabled(m_context.get())) return languages;
    if (const gchar* const* set = webkit_web_context_get_spell_checking_languages(m_context.get()))
        for (; *set; ++set) languages.emplace_back(*set);
    return languages;
}

// Loading the dictionaries takes the main thread for a tenth of a second
// and more (the engine reads them whole when the languages are set), time
// that would otherwise delay the first page: they are set once the first
// page has loaded, or a few seconds after the start if it never does, long
// before anyone types in it.
void WebContextHost::schedule_spelling() {
    m_spelling_timeout =
        g_timeout_add_seconds_full(G_PRIORITY_DEFAULT_IDLE, kSpellingDelaySeconds, on_spelling_timeout,
                                   new HostRef(weak_from_this()), free_host_ref);
}

gboolean WebContextHost::on_spelling_timeout(gpointer data) {
    guarded([&] {
        if (auto host = static_cast<HostRef*>(data)->lock()) {
            host->m_spelling_timeout = 0;
            host->set_up_spelling();
        }
    });
    return G_SOURCE_REMOVE;
}

// Spelling waits while its timeout is pending; once the timeout has been
// removed or has fired, spelling is set up.
void WebContextHost::page_loaded() {
    if (!m_spelling_timeout) return;
    g_source_remove(m_spelling_timeout);
    m_spelling_timeout = 0;
    set_up_spelling();
}

// Spelling is checked as the user types, in the languages of the user's
// locale that have a dictionary installed, as the engine's own spelling
// library (enchant) finds them. Without one, checking stays off: the engine
// would otherwise mark every word as misspelt.
void WebContextHost::set_up_spelling() {
    std::vector<std::string> locale_names;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
        locale_names.emplace_back(*name);

    EnchantBroker* broker = enchant_broker_init();
    std::vector<std::string> languages;
    if (broker) {
        languages = shell::spelling_languages(locale_names, [&](const std::string& tag) {
            return enchant_broker_dict_exists(broker, tag.c_str()) != 0;
        });
        enchant_broker_free(broker);
    }
    if (languages.empty()) return;

    std::vector<const gchar*> tags;
    for (const std::string& language : languages) tags.push_back(language.c_str());
    tags.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(m_context.get(), tags.data());
    webkit_web_context_set_spell_checking_enabled(m_context.get(), TRUE);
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
