#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/data_folders.h"
#include "platform/gtk/data_lock.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_menu_host.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/monitors.h"
#include "platform/gtk/single_instance.h"
#include "platform/gtk/system_theme.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/window_frame.h"

namespace orvelin::gtk {

namespace {

// The kernel names the running executable in /proc; the link's target is
// read with a buffer that grows until the whole path fits.
std::optional<std::string> running_executable() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
        if (buffer.size() >= (1u << 20)) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// The program writes nothing on a normal run: the toolkit's and the engine's
// diagnostic records (warnings about a missing accessibility bus and the
// like) are dropped rather than printed.
GLogWriterOutput discard_log_record(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// Connecting to the session bus (a socket, authentication, the bus's
// greeting) is started on GIO's own threads while the toolkit starts up, so
// that the one-instance check later finds the connection made. Only where a
// session names its bus: without an address GIO would try to launch one.
// The connection is shared; this reference is dropped again once the loop
// runs, by when the instance check holds its own.
void release_session_bus(GObject*, GAsyncResult* result, gpointer) {
    g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, nullptr);
}

void start_connecting_to_session_bus() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, release_session_bus, nullptr);
}

void install_silent_log_writer() {
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(discard_log_record, nullptr, nullptr); });
}

class GtkPlatform final : public shell::Platform {
public:
    GtkPlatform(GtkPlatformOptions options, ActivationTokens tokens)
        : m_options(std::move(options)),
          m_tokens(std::move(tokens)),
          m_theme(std::make_shared<SystemTheme>()),
          m_queue(MainQueue::create()) {
        // The Quit item ends the application as SIGTERM does.
        m_menu_host.set_terminate_handler([this] {
            if (m_delegate) m_delegate->on_terminate();
        });
    }

    ~GtkPlatform() override { remove_sources(); }

    std::string os_name() const override { return "linux"; }
    bool answers_call_messages() const override { return m_options.answer_call_messages; }

    Result<std::unique_ptr<shell::NativeWindow>> create_window(
        const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate) override {
        assert(on_main_thread());
        if (!m_web_context) {
            if (auto ready = prepare_engine(attributes); !ready) return ready.error();
            auto host = WebContextHost::create(
                {.data_directory = attributes.data_directory,
                 .cache_directory = attributes.cache_directory,
                 .mock_capture_devices = m_options.mock_capture_devices,
                 .notifications = {.application_name = m_options.application_name,
                                   .desktop_entry = m_options.application_id,
                                   .application_origin = m_options.application_url},
                 .application_name = m_options.application_name,
                 .application_url = m_options.application_url});
            if (!host) return host.error();
            m_web_context = std::move(*host);
        }
        auto window = GtkNativeWindow::create(
            attributes, delegate, m_web_context, m_theme,
            [&](GtkNativeWindow& built) { m_menu_host.attach_window(attributes.label, built); });
        if (!window) return window.error();
        return std::unique_ptr<shell::NativeWindow>(std::move(*window));
    }

    std::vector<shell::Monitor> available_monitors() const override {
        return list_monitors(gdk_display_get_default());
    }
    std::optional<shell::Monitor> primary_monitor() const override {
        return gtk::primary_monitor(gdk_display_get_default());
    }
    std::optional<shell::PointerPosition> cursor_position() const override {
        return pointer_position(gdk_display_get_default());
    }
    shell::Theme system_theme() const override { return m_theme->current(); }
    std::optional<std::string> executable_path() const override { return running_executable(); }
    // Without a home folder there are none: start-up then fails with the
    // reason (prepare_engine).
    shell::WebDataLocations web_data_locations(const std::string& identifier) const override {
        auto locations = gtk::web_data_locations(identifier);
        if (!locations) {
            m_locations_error = locations.error();
            return {};
        }
        return *locations;
    }
    // The desktop names the application from its launcher file (the
    // application id names that file), not from the program.
    std::optional<std::string> display_name() const override { return std::nullopt; }
    shell::MenuHost& menu_host() override { return m_menu_host; }

    int run(shell::ApplicationDelegate& delegate) override {
        assert(on_main_thread());
        // A launch while another instance runs hands over to it and ends
        // here, before any window or the website data is touched.
        if (!m_instance) {
            m_instance = std::make_unique<SingleInstance>(m_options.application_id, m_tokens,
                                                          [this] { on_activated(); });
        }
        if (m_instance->role() == SingleInstance::Role::HandedOver) return 0;
        m_delegate = &delegate;
        m_exit_status = 0;
        m_loop = MainLoopPtr(g_main_loop_new(nullptr, FALSE));
        m_ready_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_ready, this, nullptr);
        m_sigterm_source = g_unix_signal_add(SIGTERM, on_terminate_signal, this);
        m_sigint_source = g_unix_signal_add(SIGINT, on_terminate_signal, this);
        if (!m_exit_requested) g_main_loop_run(m_loop.get());
        remove_sources();
        m_loop.reset();
        m_delegate = nullptr;
        m_exit_requested = false;
        return m_exit_status;
    }

    void exit_loop(int status) override {
        m_exit_status = status;
        m_exit_requested = true;
        if (m_loop) g_main_loop_quit(m_loop.get());
    }

    void post_to_main(std::function<void()> task) override { m_queue->post(std::move(task)); }

private:
    // Before the engine starts: its folders exist and can be written, and
    // this process alone uses the website data. Once per process; the lock
    // is held until the process ends.
    Result<void> prepare_engine(const shell::WindowAttributes& attributes) {
        if (m_data_lock.held()) return {};
        if (m_locations_error) return *m_locations_error;
        auto folders = engine_folders(attributes.data_directory, attributes.cache_directory);
        auto handles = make_engine_folders(folders);
        if (!handles) return handles.error();
        // The data folder as it was checked (engine_folders puts it first).
        auto lock = DataLock::acquire(handles->front().fd(), attributes.data_directory);
        if (!lock) {
            std::string text = lock.error().text;
            if (m_instance && m_instance->role() == SingleInstance::Role::Unclaimed)
                text += ", and it cannot be asked to come forward: " + m_instance->bus_error();
            return make_error(std::move(text));
        }
        if (auto writable = check_engine_folders(folders, *handles); !writable) return writable.error();
        m_data_lock = std::move(*lock);
        return {};
    }

    // A later launch of the application: the delegate hears a reopen and,
    // when it lets the system's behaviour run, every window shown (minimised
    // ones too) is restored and presented, parents before their dialogs. The
    // launcher's token, applied to the display before this runs, lets the
    // compositor or window manager give it the focus.
    void on_activated() {
        if (!m_delegate) return;
        std::vector<GObjectPtr<GtkWindow>> shown;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            auto* window = GTK_WINDOW(item->data);
            if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
                gtk_widget_get_visible(GTK_WIDGET(window)))
                shown.push_back(GObjectPtr<GtkWindow>::ref(window));
        }
        g_list_free(toplevels);
        if (!m_delegate->on_reopen(!shown.empty())) return;
        std::stable_partition(shown.begin(), shown.end(), [](const GObjectPtr<GtkWindow>& window) {
            return gtk_window_get_transient_for(window.get()) == nullptr;
        });
        for (const auto& window : shown) {
            gtk_window_deiconify(window.get());
            gtk_window_present(window.get());
        }
    }

    static gboolean on_ready(gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        self->m_ready_source = 0;
        guarded([&] { self->m_delegate->on_ready(); });
        return G_SOURCE_REMOVE;
    }

    static gboolean on_terminate_signal(gpointer data) {
        auto* self = static_cast<GtkPlatform*>(data);
        guarded([&] { self->m_delegate->on_terminate(); });
        return G_SOURCE_CONTINUE;
    }

    void remove_sources() {
        for (guint* source : {&m_ready_source, &m_sigterm_source, &m_sigint_source}) {
            if (*source) g_source_remove(*source);
            *source = 0;
        }
    }

    // First: released last, after the engine it protects has gone.
    DataLock m_data_lock;
    mutable std::optional<Error> m_locations_error;
    GtkMenuHost m_menu_host;
    GtkPlatformOptions m_options;
    ActivationTokens m_tokens;
    std::unique_ptr<SingleInstance> m_instance;
    std::shared_ptr<SystemTheme> m_theme;
    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<WebContextHost> m_web_context;
    shell::ApplicationDelegate* m_delegate = nullptr;
    struct MainLoopUnref {
        void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
    };
    using MainLoopPtr = std::unique_ptr<GMainLoop, MainLoopUnref>;
    MainLoopPtr m_loop;
    int m_exit_status = 0;
    bool m_exit_requested = false;
    guint m_ready_source = 0;
    guint m_sigterm_source = 0;
    guint m_sigint_source = 0;
};

}  // namespace

std::unique_ptr<shell::Platform> make_gtk_platform(GtkPlatformOptions options) {
    install_silent_log_writer();
    remember_main_thread();
    // Before GTK starts, which takes the X11 startup id out of the environment.
    ActivationTokens tokens = ActivationTokens::from_environment();
    // The program name before GTK starts (it is the Wayland app_id); the class
    // after, since starting GTK sets it from the name with a capital first letter.
    const std::string& id = options.application_id;
    g_set_prgname(id.c_str());
    if (!options.application_name.empty()) g_set_application_name(options.application_name.c_str());
    start_connecting_to_session_bus();
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    gdk_set_program_class(id.c_str());
    return std::make_unique<GtkPlatform>(std::move(options), std::move(tokens));
}

}  // namespace orvelin::gtk
