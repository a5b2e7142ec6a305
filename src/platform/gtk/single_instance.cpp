#include "platform/gtk/single_instance.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>
#include <utility>

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

// The platform data keys. GtkApplication sends and applies the X11 startup
// id under the first; the Wayland token travels under the second, the key
// later versions of the toolkit use for it, so instances of either kind
// understand each other.
constexpr const char* kStartupIdKey = "desktop-startup-id";
constexpr const char* kActivationTokenKey = "activation-token";

// GtkApplication with the launcher's tokens: it adds them to what a later
// launch sends, and applies a received Wayland token to the display.
struct InstanceApplication {
    GtkApplication parent;
    char* startup_id;
    char* activation_token;
};

struct InstanceApplicationClass {
    GtkApplicationClass parent_class;
};

GType instance_application_get_type();
gpointer instance_application_parent_class = nullptr;

InstanceApplication* as_instance(GApplication* application) {
    return G_TYPE_CHECK_INSTANCE_CAST(application, instance_application_get_type(), InstanceApplication);
}

// In the launch that hands over: what goes to the running instance. The
// toolkit adds the startup id only while DESKTOP_STARTUP_ID is still set,
// which starting GTK on X11 undoes; the id read before is added instead.
void add_platform_data(GApplication* application, GVariantBuilder* builder) {
    G_APPLICATION_CLASS(instance_application_parent_class)->add_platform_data(application, builder);
    auto* self = as_instance(application);
    const char* still_set = std::getenv("DESKTOP_STARTUP_ID");
    if (self->startup_id && (!still_set || !*still_set))
        g_variant_builder_add(builder, "{sv}", kStartupIdKey, g_variant_new_string(self->startup_id));
    if (self->activation_token)
        g_variant_builder_add(builder, "{sv}", kActivationTokenKey,
                              g_variant_new_string(self->activation_token));
}

// In the running instance, before the activation is delivered: the toolkit
// applies the startup id; a Wayland token becomes the display's, which the
// next window presented hands to the compositor. The data comes from another
// process: only strings of the expected keys are looked at.
void before_emit(GApplication* application, GVariant* platform_data) {
    G_APPLICATION_CLASS(instance_application_parent_class)->before_emit(application, platform_data);
#ifdef GDK_WINDOWING_WAYLAND
    const char* token = nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_WAYLAND_DISPLAY(display) &&
        g_variant_lookup(platform_data, kActivationTokenKey, "&s", &token) && *token)
        gdk_wayland_display_set_startup_notification_id(display, token);
#endif
}

void finalize(GObject* object) {
    auto* self = as_instance(G_APPLICATION(object));
    g_free(self->startup_id);
    g_free(self->activation_token);
    G_OBJECT_CLASS(instance_application_parent_class)->finalize(object);
}

void class_init(gpointer klass, gpointer) {
    instance_application_parent_class = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = finalize;
    auto* application_class = G_APPLICATION_CLASS(klass);
    application_class->add_platform_data = add_platform_data;
    application_class->before_emit = before_emit;
}

GType instance_application_get_type() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_APPLICATION, "OrvelinInstanceApplication", sizeof(InstanceApplicationClass),
        class_init, sizeof(InstanceApplication), nullptr, GTypeFlags(0));
    return type;
}

char* copy_or_null(const std::string& text) {
    return text.empty() || !g_utf8_validate(text.data(), gssize(text.size()), nullptr)
               ? nullptr
               : g_strdup(text.c_str());
}

}  // namespace

ActivationTokens ActivationTokens::from_environment() {
    ActivationTokens tokens;
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) tokens.startup_id = id;
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) tokens.activation_token = token;
    return tokens;
}

SingleInstance::SingleInstance(const std::string& application_id, const ActivationTokens& tokens,
                               std::function<void()> on_activate)
    : m_on_activate(std::move(on_activate)) {
    if (!g_application_id_is_valid(application_id.c_str())) {
        m_bus_error = "`" + application_id + "` is not a valid application id";
        return;
    }
    // Without a session bus the application object would quietly carry on
    // alone; asking for the bus first (the connection it then shares) keeps
    // the reason for the report of a launch that cannot have the data.
    GError* error = nullptr;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        m_bus_error = error ? error->message : "no session bus";
        g_clear_error(&error);
        return;
    }

    auto application = GObjectPtr<GtkApplication>::adopt(GTK_APPLICATION(g_object_new(
        instance_application_get_type(), "application-id", application_id.c_str(), "flags",
        G_APPLICATION_DEFAULT_FLAGS, nullptr)));
    auto* self = as_instance(G_APPLICATION(application.get()));
    self->startup_id = copy_or_null(tokens.startup_id);
    self->activation_token = copy_or_null(tokens.activation_token);

    // Connected before registering: an activation may arrive as soon as the
    // name is ours, and is delivered from the main loop.
    m_activate = SignalConnection(application.get(), "activate", G_CALLBACK(on_activate_signal), this);

    if (!g_application_register(G_APPLICATION(application.get()), nullptr, &error)) {
        m_bus_error = error ? error->message : "the session bus cannot be reached";
        g_clear_error(&error);
        m_activate.disconnect();
        return;
    }
    GApplication* registered = G_APPLICATION(application.get());
    if (g_application_get_is_remote(registered)) {
        // Asks the running instance to activate; the call is only queued, so
        // the connection is flushed before this process goes away.
        g_application_activate(registered);
        g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
        m_activate.disconnect();
        m_role = Role::HandedOver;
    } else {
        m_role = Role::Primary;
    }
    m_application = std::move(application);
}

SingleInstance::~SingleInstance() { m_activate.disconnect(); }

void SingleInstance::on_activate_signal(GApplication*, gpointer data) {
    guarded([&] {
        auto* self = static_cast<SingleInstance*>(data);
        if (self->m_on_activate) self->m_on_activate();
    });
}

}  // namespace orvelin::gtk
