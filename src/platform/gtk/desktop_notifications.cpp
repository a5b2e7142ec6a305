/*
 * Carries page notifications to the desktop's notification service over D-Bus and brings clicks
 * and closings back to the page. The first show() opens the session bus; on_bus and then
 * on_capabilities run before anything is sent, and until then entries wait in a queue. An entry
 * sits in the map under its WebKit object until it is forgotten, and gets the service's id when
 * its Notify call is answered; later signals are matched by that id. The callbacks of bus calls
 * hold a plain pointer to the object, so they test for cancellation before using it.
 */
#include "platform/gtk/desktop_notifications.h"

#include <gtk/gtk.h>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/public_suffix.h"

namespace orvelin::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Kept apart from other errors because the destructor is what cancels: after it the object behind
// a callback's data may be gone, while after another error there are still entries to settle.
bool cancelled(const GError* error) {
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// What a Notify call needs to find its notification again.
struct NotifyCall {
    DesktopNotifications* self;
    // Weak, so a call on its way keeps no closed notification alive; void because Entry is private
    // to the class.
    std::weak_ptr<void> entry;
};

}  // namespace

DesktopNotifications::DesktopNotifications(NotificationIdentity identity)
    : m_identity(std::move(identity)), m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

DesktopNotifications::~DesktopNotifications() {
    // Answers still on their way find the cancellable set and touch nothing.
    g_cancellable_cancel(m_cancellable.get());
    // The subscriptions carry a plain pointer to this object and are not tied to the cancellable,
    // so they are ended one by one.
    if (m_bus)
        for (guint id : m_subscriptions) g_dbus_connection_signal_unsubscribe(m_bus.get(), id);
}

void DesktopNotifications::show(WebKitNotification* notification, WebKitWebView* view, const std::string& origin) {
    // No service to show it with, or one too many of its origin this
    // minute: closed for the page, and nothing kept.
    if (m_state == State::Unavailable) {
        webkit_notification_close(notification);
        return;
    }
    // Our own number, since the service's id is unknown until it answers. A refused notification
    // uses one up too, so there may be gaps.
    const uint64_t number = m_next_number++;
    const auto admission = m_limits.admit(number, origin, shell::NotificationLimits::Clock::now());
    if (!admission.admitted) {
        webkit_notification_close(notification);
        return;
    }
    if (admission.withdraw) withdraw(*admission.withdraw);
    auto entry = std::make_shared<Entry>();
    entry->notification = GObjectPtr<WebKitNotification>::ref(notification);
    // GLib tracks a weak reference by its address, so it is set up in place, inside the shared
    // entry, which is not moved afterwards.
    g_weak_ref_init(&entry->view, view);
    entry->origin = origin;
    entry->number = number;
    entry->closed = SignalConnection(notification, "closed", G_CALLBACK(on_page_closed), this);
    m_entries[notification] = entry;
    switch (m_state) {
        case State::Ready: send(entry); break;
        case State::Unavailable: break;
        // The first notification starts the connection and then waits like those after it. on_bus
        // comes from a later turn of the main loop, so queuing after connect() is soon enough.
        case State::Idle: connect(); [[fallthrough]];
        case State::Connecting: m_waiting.push_back(entry); break;
    }
}

// Callers pass a pointer of their own, since erasing the map's may drop the last other one. The
// slot is cleared only if it still holds this entry: showing the same WebKit object again puts a
// new one there.
void DesktopNotifications::forget(const EntryPtr& entry) {
    m_limits.forget(entry->number);
    auto it = m_entries.find(entry->notification.get());
    if (it != m_entries.end() && it->second == entry) m_entries.erase(it);
}

void DesktopNotifications::close_on_desktop(uint32_t id) {
    if (!m_bus) return;
    g_dbus_connection_call(m_bus.get(), kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void DesktopNotifications::withdraw(uint64_t number) {
    EntryPtr entry;
    for (const auto& [notification, candidate] : m_entries)
        if (candidate->number == number) entry = candidate;
    if (!entry) return;
    forget(entry);
    // For an entry without an id yet: send() skips it in the queue, and if Notify is already on
    // its way, on_notify_answer takes it off the desktop.
    entry->withdrawn = true;
    // Disconnected before the close below, which emits the closed signal and would otherwise call
    // on_page_closed from in here.
    entry->closed.disconnect();
    if (entry->id) close_on_desktop(*entry->id);
    webkit_notification_close(entry->notification.get());
}

void DesktopNotifications::connect() {
    m_state = State::Connecting;
    g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus, this);
}

void DesktopNotifications::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (cancelled(error)) return;
    auto* self = static_cast<DesktopNotifications*>(data);
    guarded([&] {
        if (!bus) {
            // No session bus: nothing can show them, and nothing is kept.
            self->m_state = State::Unavailable;
            auto waiting = std::exchange(self->m_waiting, {});
            for (const EntryPtr& entry : waiting) {
                self->forget(entry);
                entry->closed.disconnect();
                webkit_notification_close(entry->notification.get());
            }
            return;
        }
        self->m_bus = GObjectPtr<GDBusConnection>::adopt(bus);
        // Subscribed before the first Notify can go out, so that a quick click or closing is not
        // missed.
        for (const char* signal : {"ActionInvoked", "NotificationClosed"})
            self->m_subscriptions.push_back(g_dbus_connection_signal_subscribe(
                bus, kService, kInterface, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_service_signal,
                self, nullptr));
        // The state stays Connecting until this is answered. A reply of a type other than (as)
        // arrives as an error, and so counts as no answer.
        g_dbus_connection_call(bus, kService, kPath, kInterface, "GetCapabilities", nullptr,
                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, self->m_cancellable.get(),
                               on_capabilities, self);
    });
}

// Whether the service shows a body at all, and renders markup in it, decides
// how a page's text is written for it; a service that does not answer is
// taken to show the summary alone.
void DesktopNotifications::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) return;
    auto* self = static_cast<DesktopNotifications*>(data);
    guarded([&] {
        if (reply) {
            // Frees the array alone; its strings belong to the reply. A service listing "body" but
            // not "body-markup" shows bodies and keeps BodyMarkup::Plain.
            g_autofree const gchar** capabilities = nullptr;
            g_variant_get(reply, "(^a&s)", &capabilities);
            for (const gchar** name = capabilities; name && *name; ++name) {
                if (g_str_equal(*name, "body")) self->m_service.shows_body = true;
                if (g_str_equal(*name, "body-markup")) self->m_service.body_markup = shell::BodyMarkup::Rendered;
            }
        }
        // Reached without a reply too, or the queue would never be sent. It follows the
        // capabilities because send() writes the text by them.
        self->m_state = State::Ready;
        auto waiting = std::exchange(self->m_waiting, {});
        for (const EntryPtr& entry : waiting) self->send(entry);
    });
}

void DesktopNotifications::send(const EntryPtr& entry) {
    if (entry->withdrawn) return;
    WebKitNotification* notification = entry->notification.get();
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    const shell::NotificationText text =
        shell::notification_text(title ? title : "", body ? body : "", entry->origin, m_identity.application_origin,
                                 registrable_domain, m_service);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // "default" is a click on the notification itself.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The desktop takes the icon (and often the name) from the launcher entry.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(m_identity.desktop_entry.c_str()));
    // The 0 replaces no earlier notification, the empty string names no icon, and -1 leaves the
    // time on screen to the service. Both builders are used up here, and the call below takes over
    // the floating parameters.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", m_identity.application_name.c_str(), 0u, "",
                                         text.summary.c_str(), text.body.c_str(), &actions, &hints, -1);
    auto* call = new NotifyCall{this, entry};
    g_dbus_connection_call(m_bus.get(), kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), on_notify_answer, call);
}

void DesktopNotifications::on_notify_answer(GObject* source, GAsyncResult* result, gpointer data) {
    // Owned before the cancellation test, so the record is freed on that path as well.
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) return;
    guarded([&] {
        DesktopNotifications* self = call->self;
        auto entry = std::static_pointer_cast<Entry>(call->entry.lock());
        if (!reply) {
            // No service took it: nothing is kept, and the page hears it closed.
            if (entry && !entry->withdrawn) {
                self->forget(entry);
                entry->closed.disconnect();
                webkit_notification_close(entry->notification.get());
            }
            return;
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        // Only now is there an id to close it by.
        if (!entry || entry->withdrawn) {
            // The page closed it, or it was withdrawn, while it was on its way.
            self->close_on_desktop(id);
            return;
        }
        entry->id = id;
    });
}

DesktopNotifications::EntryPtr DesktopNotifications::find(uint32_t id) const {
    // An entry still waiting for its answer has no id and equals no number, not even 0. An id that
    // is not ours gives nullptr, and the signal is ignored.
    for (const auto& [notification, entry] : m_entries)
        if (entry->id == id) return entry;
    return nullptr;
}

// The page closed it (its close(), or a newer one with the same tag).
void DesktopNotifications::on_page_closed(WebKitNotification* notification, gpointer data) {
    auto* self = static_cast<DesktopNotifications*>(data);
    guarded([&] {
        auto it = self->m_entries.find(notification);
        if (it == self->m_entries.end()) return;
        // A copy, which keeps the entry alive after forget() has erased it from the map.
        EntryPtr entry = it->second;
        self->forget(entry);
        entry->withdrawn = true;
        if (entry->id) self->close_on_desktop(*entry->id);
    });
}

void DesktopNotifications::on_service_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar* signal, GVariant* parameters, gpointer data) {
    auto* self = static_cast<DesktopNotifications*>(data);
    guarded([&] {
        guint32 id = 0;
        // The type is checked first because g_variant_get needs a format that fits the value. The
        // action's name is skipped: "default" is the only one send() offers.
        if (g_str_equal(signal, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            g_variant_get(parameters, "(u&s)", &id, nullptr);
            EntryPtr entry = self->find(id);
            if (!entry) return;
            webkit_notification_clicked(entry->notification.get());
            // The window comes forward with the page, as a click on the
            // launcher would bring it.
            if (gpointer view = g_weak_ref_get(&entry->view)) {
                GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
                if (GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
                g_object_unref(view);
            }
        } else if (g_str_equal(signal, "NotificationClosed") &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            g_variant_get(parameters, "(uu)", &id, nullptr);
            EntryPtr entry = self->find(id);
            if (!entry) return;
            // Gone from the desktop: the page hears it closed. Forgotten
            // first, so that its own closed signal finds nothing to withdraw.
            self->forget(entry);
            entry->closed.disconnect();
            webkit_notification_close(entry->notification.get());
        }
    });
}

}  // namespace orvelin::gtk
