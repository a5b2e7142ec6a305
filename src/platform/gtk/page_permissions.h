#pragma once

// What a web view's pages ask of the person, and what they show the desktop:
// camera, microphone, screen and notification requests go to the broker,
// navigator.permissions.query() is answered from its decisions, device
// labels follow an allowed camera or microphone, and notifications go to the
// desktop with their origin. Every other kind of request is denied.
//
// Requests carry no origin: they are filed under the origin of the document
// committed in the view, recorded when it commits, never under the address
// the view shows (which moves to a new page as soon as its load starts).
// While no document is committed (before the first, after the web process
// ended) nothing is asked and nothing remembered.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/signal_connection.h"

namespace orvelin::gtk {

class WebContextHost;

class PagePermissions {
public:
    PagePermissions(WebKitWebView* view, WebContextHost& host);
    ~PagePermissions();
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;

    // The page went away (navigation, reload, its web process ended, its
    // window is closing): its requests are denied, and an open question
    // about them is taken off the screen.
    void withdraw();
    // The web process ended: no document is committed until the next one.
    void forget_document();

    const std::optional<std::string>& committed_origin() const { return m_origin; }

private:
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_show_notification(WebKitWebView*, WebKitNotification*, gpointer);

    WebKitWebView* m_view;  // owned by the web view that owns this
    WebContextHost& m_host;
    // The committed document's origin; empty text for one without (opaque).
    std::optional<std::string> m_origin;
    std::vector<SignalConnection> m_signals;
};

}  // namespace orvelin::gtk
