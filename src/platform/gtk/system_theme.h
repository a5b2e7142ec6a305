#pragma once

// The desktop's light or dark appearance, followed while the program runs.
// Two sources: GTK's own settings (the prefer-dark flag and a theme name
// ending in "-dark", which xsettings daemons update live), and, where a
// session bus exists, the desktop portal's "color-scheme" setting, which wins
// when it states a preference. A portal preference is also written back into
// GtkSettings, so GTK's widgets and the web engine's prefers-color-scheme
// follow the desktop too.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <optional>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "shell/geometry.h"

namespace orvelin::gtk {

class SystemTheme {
public:
    using Listener = std::function<void(shell::Theme)>;

    SystemTheme();
    ~SystemTheme();
    SystemTheme(const SystemTheme&) = delete;
    SystemTheme& operator=(const SystemTheme&) = delete;

    shell::Theme current() const;

    // Called on the main thread whenever the computed theme changes.
    int subscribe(Listener listener);
    void unsubscribe(int id);

private:
    static void on_settings_changed(GtkSettings*, GParamSpec*, gpointer self);
    static void on_bus_ready(GObject*, GAsyncResult*, gpointer self);
    static void on_read_one_done(GObject*, GAsyncResult*, gpointer self);
    static void on_read_done(GObject*, GAsyncResult*, gpointer self);
    static void on_portal_changed(GDBusConnection*, const char*, const char*, const char*,
                                  const char*, GVariant* parameters, gpointer self);

    void read_portal(const char* method, GAsyncReadyCallback done);
    void set_portal_scheme(GVariant* value);
    void recompute();

    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_bus;
    guint m_portal_subscription = 0;
    // Handed to the portal signal subscription, which may still deliver a
    // queued signal after unsubscribing: the destructor clears it first, and
    // the subscription's destroy notify frees it.
    struct PortalToken {
        SystemTheme* self;
    };
    PortalToken* m_portal_token = nullptr;
    // 0: no preference, 1: dark, 2: light (the portal's values).
    std::optional<uint32_t> m_portal_scheme;
    // GTK's prefer-dark flag from before the portal's preference was written
    // into it; set while that preference is in force.
    std::optional<gboolean> m_prefer_dark_before_portal;
    SignalConnection m_prefer_dark_changed;
    SignalConnection m_theme_name_changed;
    shell::Theme m_last;
    std::map<int, Listener> m_listeners;
    int m_next_id = 1;
};

}  // namespace orvelin::gtk
