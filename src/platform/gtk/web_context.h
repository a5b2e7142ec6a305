#pragma once

// The one web context of the process: its persistent website data, the
// custom schemes "ipc" and "bridge", the refusal of downloads, spelling in
// the user's languages (set up once the first page has loaded), the
// person's answers to permission requests for this run, the pages'
// notifications on the desktop, and the routes from a web view to the window
// delegate that answers its scheme requests. Created with the first window;
// windows share it through a shared_ptr.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "platform/gtk/desktop_notifications.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/permission_dialog.h"
#include "platform/gtk/signal_connection.h"
#include "shell/permission_requests.h"
#include "shell/platform.h"

namespace orvelin::gtk {

struct WebContextOptions {
    std::string data_directory;   // empty: the engine's default location
    std::string cache_directory;  // empty: the engine's default location
    bool mock_capture_devices = false;  // tests only: the engine's stand-in devices
    NotificationIdentity notifications;
    // Named by the pages shown when a load fails.
    std::string application_name;
    std::string application_url;
};

class WebContextHost : public std::enable_shared_from_this<WebContextHost> {
public:
    static Result<std::shared_ptr<WebContextHost>> create(const WebContextOptions& options);
    ~WebContextHost();
    WebContextHost(const WebContextHost&) = delete;
    WebContextHost& operator=(const WebContextHost&) = delete;

    WebKitWebContext* context() const { return m_context.get(); }
    // Whether web views get the engine's stand-in capture devices (tests only).
    bool mock_capture_devices() const { return m_mock_capture_devices; }
    // The application's name and address, for the error pages of its web views.
    const std::string& application_name() const { return m_application_name; }
    const std::string& application_url() const { return m_application_url; }

    // Scheme requests of the web view go to the delegate while the route exists.
    void add_route(WebKitWebView* view, shell::WindowDelegate* delegate);
    void remove_route(WebKitWebView* view);
    shell::WindowDelegate* route(WebKitWebView* view) const;

    // Requests of every web view that only the person at the screen may
    // allow; their source is the WebKitWebView that asks. The hosted
    // application's own questions are counted apart from other sites'.
    shell::PermissionBroker& permissions() { return m_permissions; }
    // Pages' notifications on the desktop.
    DesktopNotifications& notifications() { return *m_notifications; }

    // The languages spelling is checked in; empty when no dictionary of the
    // user's languages is installed, and checking is off, and until spelling
    // is set up.
    std::vector<std::string> spelling_languages() const;

    // A web view's page finished loading (or failed to): the first time,
    // spelling is set up.
    void page_loaded();

private:
    explicit WebContextHost(std::string application_origin);
    Result<void> register_schemes();
    void schedule_spelling();
    void set_up_spelling();
    static gboolean on_spelling_timeout(gpointer data);

    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer);

    GObjectPtr<WebKitWebContext> m_context;
    SignalConnection m_download_started;
    std::unordered_map<WebKitWebView*, shell::WindowDelegate*> m_routes;
    bool m_mock_capture_devices = false;
    std::string m_application_name;
    std::string m_application_url;
    // Spelling is set up after the first page, or this long after the start;
    // the timeout is pending until then.
    static constexpr guint kSpellingDelaySeconds = 5;
    guint m_spelling_timeout = 0;
    // The dialogs come before the broker, which is destroyed first and may
    // still withdraw a question then.
    PermissionDialogs m_permission_dialogs;
    shell::PermissionBroker m_permissions;
    std::unique_ptr<DesktopNotifications> m_notifications;
};

// The schemes the bridge serves.
inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kLocalContentScheme = "bridge";

}  // namespace orvelin::gtk
