#pragma once

// The engine's side of shell::LoadRecovery for one web view: reads its
// failed loads, the ends of its web process and the system's network
// monitor, and shows the error pages, reloads and retries it is told to.
//
// An error page is loaded with webkit_web_view_load_alternate_html at the
// failed address: the engine then shows nothing of its own, a reload of it
// loads that address again, and a load that succeeds takes the error page's
// place in the history instead of adding an entry. Such a load reports
// load-changed like any other but makes no navigation decision, which tells
// it apart from the loads of the page and the person.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/signal_connection.h"
#include "shell/error_page.h"
#include "shell/load_recovery.h"

namespace orvelin::gtk {

class ErrorPages {
public:
    ErrorPages(WebKitWebView* view, shell::PageIdentity identity);
    ~ErrorPages();
    ErrorPages(const ErrorPages&) = delete;
    ErrorPages& operator=(const ErrorPages&) = delete;

    // The web process ended: reloads, or shows that the page stopped working.
    void process_ended(WebKitWebProcessTerminationReason reason);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer);
    static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                  gpointer);
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer);
    static gboolean on_retry_timeout(gpointer);
    static gboolean on_show_stopped(gpointer);

    bool failed(const std::string& uri, shell::LoadFailure failure, const std::string& text);
    void show(const shell::ErrorPage& page);
    std::optional<std::string> previous_url(const std::string& failed_uri) const;
    void cancel_timer();

    WebKitWebView* m_view;
    shell::PageIdentity m_identity;
    shell::LoadRecovery m_recovery;
    // An error page was handed to the engine and its load has not started:
    // the next load start is that page's.
    bool m_page_requested = false;
    bool m_page_loading = false;
    guint m_timer = 0;
    guint m_idle = 0;
    std::optional<shell::ErrorPage> m_stopped_page;  // to show when the loop is idle
    std::vector<SignalConnection> m_signals;
};

// The engine's reasons, as portable code names them.
shell::LoadFailure load_failure_of(const GError* error);
shell::LoadFailure load_failure_of(GTlsCertificateFlags errors);

}  // namespace orvelin::gtk
