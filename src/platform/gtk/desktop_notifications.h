#pragma once

// Pages' notifications, shown through the desktop's notification service
// (org.freedesktop.Notifications on the session bus) under the application's
// name and launcher entry, which gives the icon. The engine would show them
// itself, but as the application's alone: here a notification of any origin
// but the hosted application's names its site in the summary and its origin
// in the body, and the page's text is cleaned and cut to what a notification
// shows (shell/notification_text.h). Each origin may show only so many a
// minute, and past a cap the oldest shown is withdrawn
// (shell/notification_limits.h); without a notification service nothing is
// kept. A click on one fires the page's click event and brings its window
// forward; the page's close() withdraws it, and one the desktop closes is
// closed for the page too (as is one refused or withdrawn here).
//
// Main thread only. Every bus call is asynchronous.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "shell/notification_limits.h"
#include "shell/notification_text.h"

namespace orvelin::gtk {

struct NotificationIdentity {
    std::string application_name;  // "Orvelin"
    std::string desktop_entry;     // the launcher file's name, without ".desktop"
    std::string application_origin;
};

class DesktopNotifications {
public:
    explicit DesktopNotifications(NotificationIdentity identity);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Shows a notification of the page in `view`, whose document has `origin`.
    void show(WebKitNotification* notification, WebKitWebView* view, const std::string& origin);

private:
    // A notification on its way to the desktop or shown there.
    struct Entry {
        GObjectPtr<WebKitNotification> notification;
        GWeakRef view;  // the web view it came from, while it lives
        SignalConnection closed;
        std::string origin;
        uint64_t number = 0;         // ours, for the limits
        std::optional<uint32_t> id;  // the service's, once it answered
        bool withdrawn = false;      // closed by the page before the service answered
        ~Entry() { g_weak_ref_clear(&view); }
    };
    using EntryPtr = std::shared_ptr<Entry>;

    void connect();
    void send(const EntryPtr& entry);
    EntryPtr find(uint32_t id) const;
    // Forgets the entry: it takes no place any more.
    void forget(const EntryPtr& entry);
    // Takes the notification off the desktop and closes it for its page.
    void withdraw(uint64_t number);
    void close_on_desktop(uint32_t id);

    static void on_bus(GObject*, GAsyncResult*, gpointer);
    static void on_capabilities(GObject*, GAsyncResult*, gpointer);
    static void on_notify_answer(GObject*, GAsyncResult*, gpointer);
    static void on_page_closed(WebKitNotification*, gpointer);
    static void on_service_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant*, gpointer);

    NotificationIdentity m_identity;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_bus;
    std::vector<guint> m_subscriptions;
    enum class State { Idle, Connecting, Ready, Unavailable } m_state = State::Idle;
    // Until the service has said what it can do: nothing.
    shell::NotificationService m_service{.shows_body = false, .body_markup = shell::BodyMarkup::Plain};
    shell::NotificationLimits m_limits;
    uint64_t m_next_number = 1;
    // Shown before the bus and the service's capabilities were known.
    std::deque<EntryPtr> m_waiting;
    std::map<WebKitNotification*, EntryPtr> m_entries;
};

}  // namespace orvelin::gtk
