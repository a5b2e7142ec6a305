/*
 * Merges the desktop portal's colour scheme and GTK's own settings into one light or dark answer
 * and tells listeners when it changes. GTK's notify signals, the portal's replies and its
 * SettingChanged signal all end in recompute(), which compares current() with m_last, so a report
 * that changes nothing notifies nobody. The constructor connects to GTK first and asks for the bus
 * asynchronously; once it arrives, on_bus_ready() subscribes and then reads the present value.
 * Until a portal value comes in, GTK's settings decide. The asynchronous calls carry a raw pointer
 * to the object, so their callbacks must rule out cancellation before using it.
 */
#include "platform/gtk/system_theme.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
// When a read times out, on_read_one_done() neither retries nor stores a scheme, so GTK's settings
// stay in charge until a SettingChanged signal brings a value.
constexpr int kPortalTimeoutMs = 2000;

// Ignores ASCII case by lowering only the name, as the suffix is already lower case:
// "Adwaita-Dark" matches, "Darkly" does not. The length check must come first, since the
// subtraction below would wrap for a shorter name and substr() would throw.
bool ends_with_dark(std::string_view name) {
    constexpr std::string_view kSuffix = "-dark";
    if (name.size() < kSuffix.size()) return false;
    std::string_view tail = name.substr(name.size() - kSuffix.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (g_ascii_tolower(tail[i]) != kSuffix[i]) return false;
    return true;
}

// Either hint is enough: with the flag off, a theme called "Adwaita-dark" still gives Dark.
// Without a default GtkSettings the answer is Light.
shell::Theme theme_from_gtk_settings() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return shell::Theme::Light;
    gboolean prefer_dark = FALSE;
    g_autofree char* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    if (prefer_dark || (theme_name && ends_with_dark(theme_name))) return shell::Theme::Dark;
    return shell::Theme::Light;
}

// g_error_matches() accepts a null error and returns false, so this can be asked after a
// successful call too.
bool cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

SystemTheme::SystemTheme() : m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
        m_prefer_dark_changed =
            SignalConnection(settings, "notify::gtk-application-prefer-dark-theme",
                             G_CALLBACK(on_settings_changed), this);
        m_theme_name_changed = SignalConnection(settings, "notify::gtk-theme-name",
                                                G_CALLBACK(on_settings_changed), this);
    }
    // The baseline for recompute(), taken before the main loop can deliver any portal answer, so
    // listeners hear only of changes from here on.
    m_last = current();
    // Without a session bus address GIO would try to autolaunch a bus, which
    // spawns processes and can print; the portal is simply absent then.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus_ready, this);
}

SystemTheme::~SystemTheme() {
    // Pending calls finish with G_IO_ERROR_CANCELLED and then never touch this.
    g_cancellable_cancel(m_cancellable.get());
    if (m_portal_token) m_portal_token->self = nullptr;
    // Both are unset if the bus never arrived, and then there is nothing to unsubscribe.
    if (m_bus && m_portal_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_portal_subscription);
}

// An empty optional equals neither number, so no answer yet, 0 and any value above 2 all fall
// through to GTK's settings.
shell::Theme SystemTheme::current() const {
    if (m_portal_scheme == 1u) return shell::Theme::Dark;
    if (m_portal_scheme == 2u) return shell::Theme::Light;
    return theme_from_gtk_settings();
}

// The listener is not called with the present theme; current() gives that. Ids count up from 1, so
// an erased id is not handed out again to a later listener.
int SystemTheme::subscribe(Listener listener) {
    int id = m_next_id++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void SystemTheme::unsubscribe(int id) { m_listeners.erase(id); }

void SystemTheme::recompute() {
    shell::Theme now = current();
    if (now == m_last) return;
    // Stored before anyone is told, so a recompute() set off from inside a listener compares with
    // the new theme and does not announce it twice.
    m_last = now;
    // A listener may unsubscribe (its window going away) while we notify.
    std::vector<int> ids;
    for (const auto& [id, listener] : m_listeners) ids.push_back(id);
    for (int id : ids) {
        auto it = m_listeners.find(id);
        if (it == m_listeners.end()) continue;
        // Called through a copy, because a listener that unsubscribes itself erases the map entry
        // and would otherwise destroy the function while it runs.
        Listener listener = it->second;
        guarded([&] { listener(now); });
    }
}

void SystemTheme::on_settings_changed(GtkSettings*, GParamSpec*, gpointer self) {
    guarded([&] { static_cast<SystemTheme*>(self)->recompute(); });
}

void SystemTheme::on_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) return;  // no bus (or cancelled: data may be gone)
    auto* self = static_cast<SystemTheme*>(data);
    guarded([&] {
        self->m_bus = GObjectPtr<GDBusConnection>::adopt(bus);
        self->m_portal_token = new PortalToken{self};
        // Subscribing before the first read means a change made between the two still arrives as a
        // signal. The namespace is passed as the first-argument filter, so signals for other
        // namespaces are not delivered here.
        self->m_portal_subscription = g_dbus_connection_signal_subscribe(
            bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
            kAppearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE, on_portal_changed,
            self->m_portal_token, [](gpointer token) { delete static_cast<PortalToken*>(token); });
        self->read_portal("ReadOne", on_read_one_done);
    });
}

// The reply type "(v)" makes GIO turn a reply of another shape into an error, so the callbacks can
// unpack it without checking. NO_AUTO_START keeps the bus from launching a portal just for this
// question.
void SystemTheme::read_portal(const char* method, GAsyncReadyCallback done) {
    g_dbus_connection_call(m_bus.get(), kPortalName, kPortalPath, kSettingsInterface, method,
                           g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           kPortalTimeoutMs, m_cancellable.get(), done, this);
}

void SystemTheme::on_read_one_done(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Must come before data is used: after a cancellation the object may already be destroyed.
    if (cancelled(error)) return;
    auto* self = static_cast<SystemTheme*>(data);
    guarded([&] {
        if (reply) {
            g_autoptr(GVariant) value = nullptr;
            g_variant_get(reply, "(v)", &value);
            self->set_portal_scheme(value);
        } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            // Portals older than version 2 only have Read, which wraps the value twice.
            self->read_portal("Read", on_read_done);
        }
    });
}

void SystemTheme::on_read_done(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error) || !reply) return;
    auto* self = static_cast<SystemTheme*>(data);
    guarded([&] {
        g_autoptr(GVariant) outer = nullptr;
        g_variant_get(reply, "(v)", &outer);
        // Read answers with a variant inside a variant: for dark, outer holds <uint32 1> and inner
        // is the plain uint32 1. A value wrapped only once is passed on as it is.
        if (outer && g_variant_is_of_type(outer, G_VARIANT_TYPE_VARIANT)) {
            g_autoptr(GVariant) inner = g_variant_get_variant(outer);
            self->set_portal_scheme(inner);
        } else {
            self->set_portal_scheme(outer);
        }
    });
}

void SystemTheme::on_portal_changed(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer data) {
    guarded([&] {
        // g_variant_get() needs a matching type, so the shape is checked first. The two strings
        // are borrowed from parameters, while value is a new reference.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const char* name_space = nullptr;
        const char* key = nullptr;
        g_autoptr(GVariant) value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
        if (g_strcmp0(name_space, kAppearanceNamespace) != 0 ||
            g_strcmp0(key, kColorSchemeKey) != 0)
            return;
        if (SystemTheme* self = static_cast<PortalToken*>(data)->self) self->set_portal_scheme(value);
    });
}

// A value that is not a uint32 is ignored and the previous scheme stays in force.
void SystemTheme::set_portal_scheme(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
    uint32_t scheme = g_variant_get_uint32(value);
    // Set before the GTK flag is written, because g_object_set() emits notify at once and
    // on_settings_changed() then recomputes inside that call, already with the new scheme.
    m_portal_scheme = scheme;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        if (scheme == 1 || scheme == 2) {
            // Saved only on the first preference. If GTK had FALSE, scheme 1 saves FALSE and
            // writes TRUE; saving again on a following 2 would record our own TRUE, and a later 0
            // would bring dark back.
            if (!m_prefer_dark_before_portal) {
                gboolean before = FALSE;
                g_object_get(settings, "gtk-application-prefer-dark-theme", &before, nullptr);
                m_prefer_dark_before_portal = before;
            }
            g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == 1 ? TRUE : FALSE,
                         nullptr);
        } else if (m_prefer_dark_before_portal) {
            // The desktop withdrew its preference: the flag we wrote would
            // otherwise keep the last one (dark stays dark), so GTK's own
            // value comes back and decides again.
            g_object_set(settings, "gtk-application-prefer-dark-theme",
                         *m_prefer_dark_before_portal, nullptr);
            // Emptied so that the next preference saves GTK's value afresh.
            m_prefer_dark_before_portal.reset();
        }
    }
    // Finds nothing to do if the notify above already led here, but is needed when there is no
    // GtkSettings and so no notify.
    recompute();
}

}  // namespace orvelin::gtk
