#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/monitors.h"

namespace orvelin::gtk {

namespace {

int logical_pixels(double value) { return static_cast<int>(std::lround(std::max(0.0, value))); }

// Clamps the requested inner size to the window's size limits.
shell::LogicalSize clamp_size(const shell::WindowSpec& spec) {
    shell::LogicalSize size = spec.inner_size;
    if (spec.max_inner_size) {
        size.width = std::min(size.width, spec.max_inner_size->width);
        size.height = std::min(size.height, spec.max_inner_size->height);
    }
    if (spec.min_inner_size) {
        size.width = std::max(size.width, spec.min_inner_size->width);
        size.height = std::max(size.height, spec.min_inner_size->height);
    }
    return size;
}

// Centres the inner size in the monitor's work area, in physical pixels with
// integer division, then converts back to logical pixels. The frame's
// top-left corner goes there, so the title bar is not counted.
shell::LogicalPosition centred_in_work_area(GdkMonitor* monitor, shell::LogicalSize inner) {
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    int32_t work_x = work.x * scale;
    int32_t work_y = work.y * scale;
    auto work_width = static_cast<int32_t>(work.width * scale);
    auto work_height = static_cast<int32_t>(work.height * scale);
    auto inner_width = static_cast<int32_t>(shell::to_physical_size(inner.width, scale));
    auto inner_height = static_cast<int32_t>(shell::to_physical_size(inner.height, scale));
    int32_t x = work_x + (work_width - inner_width) / 2;
    int32_t y = work_y + (work_height - inner_height) / 2;
    return {double(x) / scale, double(y) / scale};
}

shell::PhysicalSize physical_size(int width, int height, int scale) {
    return {static_cast<uint32_t>(std::max(0, width * scale)),
            static_cast<uint32_t>(std::max(0, height * scale))};
}

}  // namespace

GtkNativeWindow::GtkNativeWindow(const shell::WindowSpec& spec, shell::WindowDelegate& delegate,
                                 std::shared_ptr<SystemTheme> theme)
    : m_delegate(delegate),
      m_theme(std::move(theme)),
      m_maximizable(spec.maximizable),
      m_minimizable(spec.minimizable),
      m_keep_above(spec.always_on_top) {}

Result<std::unique_ptr<GtkNativeWindow>> GtkNativeWindow::create(
    const shell::WindowSpec& spec, shell::WindowDelegate& delegate,
    std::shared_ptr<WebContextHost> host, std::shared_ptr<SystemTheme> theme) {
    std::unique_ptr<GtkNativeWindow> window(new GtkNativeWindow(spec, delegate, std::move(theme)));
    if (auto built = window->build(spec, std::move(host)); !built) return built.error();
    return window;
}

Result<void> GtkNativeWindow::build(const shell::WindowSpec& spec,
                                    std::shared_ptr<WebContextHost> host) {
    auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget) return Error{"failed to create the window"};
    m_window = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(widget));
    GtkWindow* window = m_window.get();

    if (auto icon = apply_icon(spec.icon); !icon) {
        gtk_widget_destroy(widget);
        m_alive = false;
        return icon.error();
    }

    auto web_view = GtkNativeWebView::create(spec, m_delegate, std::move(host));
    if (!web_view) {
        gtk_widget_destroy(widget);
        m_alive = false;
        return web_view.error();
    }
    m_webview = std::move(*web_view);

    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_deletable(window, spec.closable);

    shell::LogicalSize size = clamp_size(spec);
    gtk_window_set_default_size(window, logical_pixels(size.width), logical_pixels(size.height));
    // The window manager enforces these on interactive resizes, for the
    // window's whole client area.
    GdkGeometry geometry{};
    int hints = 0;
    if (spec.min_inner_size) {
        geometry.min_width = logical_pixels(std::ceil(spec.min_inner_size->width));
        geometry.min_height = logical_pixels(std::ceil(spec.min_inner_size->height));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (spec.max_inner_size) {
        geometry.max_width = logical_pixels(std::floor(spec.max_inner_size->width));
        geometry.max_height = logical_pixels(std::floor(spec.max_inner_size->height));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
    gtk_window_set_resizable(window, spec.resizable);
    if (!spec.resizable)
        gtk_widget_set_size_request(m_webview->widget(), logical_pixels(size.width),
                                    logical_pixels(size.height));

    m_box = GObjectPtr<GtkWidget>::ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_pack_end(GTK_BOX(m_box.get()), m_webview->widget(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), m_box.get());

    place(spec, size);

    m_signals.emplace_back(window, "configure-event", G_CALLBACK(on_configure), this);
    m_signals.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
    m_signals.emplace_back(window, "destroy", G_CALLBACK(on_destroy), this);
    m_signals.emplace_back(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    m_signals.emplace_back(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    m_signals.emplace_back(window, "notify::scale-factor", G_CALLBACK(on_scale_factor), this);
    m_signals.emplace_back(window, "realize", G_CALLBACK(on_realize), this);
    m_theme_subscription = m_theme->subscribe([this](shell::Theme theme) {
        if (m_alive) m_delegate.on_window_event(shell::ThemeChanged{theme});
    });

    m_webview->load(spec.url);
    show(spec);
    return {};
}

Result<void> GtkNativeWindow::apply_icon(const shell::ImageView& icon) {
    if (icon.width == 0 && icon.height == 0) return {};  // no icon of its own
    if (!icon.pixels || icon.width == 0 || icon.height == 0 || icon.width > INT_MAX / 4 ||
        uint64_t(icon.width) * 4 * icon.height > uint64_t(INT_MAX))
        return Error{"failed to convert the window icon"};
    int width = static_cast<int>(icon.width);
    int height = static_cast<int>(icon.height);
    // Copied, so the pixbuf never depends on the caller's buffer.
    g_autoptr(GBytes) bytes = g_bytes_new(icon.pixels, gsize(width) * 4 * gsize(height));
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4));
    if (!pixbuf) return Error{"failed to convert the window icon"};
    gtk_window_set_icon(m_window.get(), pixbuf.get());
    return {};
}

void GtkNativeWindow::place(const shell::WindowSpec& spec, shell::LogicalSize size) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window.get()));
    GdkMonitor* monitor = primary_gdk_monitor(display);
    int monitor_scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    m_reported_size = {shell::to_physical_size(size.width, monitor_scale),
                       shell::to_physical_size(size.height, monitor_scale)};
    std::optional<shell::LogicalPosition> position = spec.position;
    if (!position && spec.center && monitor) position = centred_in_work_area(monitor, size);
    if (position)
        gtk_window_move(m_window.get(), static_cast<int>(std::lround(position->x)),
                        static_cast<int>(std::lround(position->y)));
}

void GtkNativeWindow::show(const shell::WindowSpec& spec) {
    GtkWindow* window = m_window.get();
    if (spec.always_on_top) gtk_window_set_keep_above(window, TRUE);
    if (spec.maximized) gtk_window_maximize(window);
    if (spec.fullscreen) gtk_window_fullscreen(window);
    gtk_widget_show_all(m_box.get());
    // Keyboard input goes to the page from the start.
    gtk_widget_grab_focus(m_webview->widget());
    if (!spec.visible) return;
    if (spec.focus) {
        gtk_window_present(window);
    } else {
        gtk_window_set_focus_on_map(window, FALSE);
        gtk_widget_show(GTK_WIDGET(window));
    }
}

GtkNativeWindow::~GtkNativeWindow() {
    m_lifetime.reset();
    if (m_theme_subscription) m_theme->unsubscribe(m_theme_subscription);
    // Disconnected first: a window released by its owner reports nothing more.
    m_signals.clear();
    if (m_webview) m_webview->detach();
    if (m_alive && m_window) {
        m_alive = false;
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

void GtkNativeWindow::set_menu_bar_widget(GtkWidget* menu_bar) {
    if (!m_alive) return;
    if (m_menu_bar) gtk_container_remove(GTK_CONTAINER(m_box.get()), m_menu_bar.get());
    m_menu_bar.reset();
    if (!menu_bar) return;
    m_menu_bar = GObjectPtr<GtkWidget>::ref(menu_bar);
    gtk_box_pack_start(GTK_BOX(m_box.get()), menu_bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(m_box.get()), menu_bar, 0);
    gtk_widget_show_all(menu_bar);
}

int GtkNativeWindow::scale() const {
    return m_window ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_window.get()))) : 1;
}

GdkWindow* GtkNativeWindow::gdk_window() const {
    return m_alive ? gtk_widget_get_window(GTK_WIDGET(m_window.get())) : nullptr;
}

std::string GtkNativeWindow::title() const {
    const char* title = m_window ? gtk_window_get_title(m_window.get()) : nullptr;
    return title ? title : "";
}

double GtkNativeWindow::scale_factor() const { return scale(); }

shell::PhysicalPosition GtkNativeWindow::inner_position() const {
    GdkWindow* window = gdk_window();
    if (!window) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return {x * scale(), y * scale()};
}

shell::PhysicalPosition GtkNativeWindow::outer_position() const {
    GdkWindow* window = gdk_window();
    if (!window) return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    return {frame.x * scale(), frame.y * scale()};
}

shell::PhysicalSize GtkNativeWindow::inner_size() const {
    if (!m_alive) return {};
    int width = 0, height = 0;
    gtk_window_get_size(m_window.get(), &width, &height);
    return physical_size(width, height, scale());
}

shell::PhysicalSize GtkNativeWindow::outer_size() const {
    GdkWindow* window = gdk_window();
    if (!window) return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    return physical_size(frame.width, frame.height, scale());
}

shell::WindowState GtkNativeWindow::state() const {
    shell::WindowState state;
    if (!m_alive) {
        state.visible = false;
        state.enabled = false;
        return state;
    }
    GtkWindow* window = m_window.get();
    GdkWindow* native = gdk_window();
    GdkWindowState flags = native ? gdk_window_get_state(native) : GdkWindowState(0);
    state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
    state.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
    state.focused = gtk_window_is_active(window);
    state.decorated = gtk_window_get_decorated(window);
    state.resizable = gtk_window_get_resizable(window);
    state.maximizable = m_maximizable;
    state.minimizable = m_minimizable;
    state.closable = gtk_window_get_deletable(window);
    state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    state.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
    // Without a window manager that reports it, "above" is what was asked for.
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) || m_keep_above;
    return state;
}

shell::Theme GtkNativeWindow::theme() const { return m_theme->current(); }

std::optional<shell::Monitor> GtkNativeWindow::current_monitor() const {
    GdkWindow* window = gdk_window();
    if (!window) return std::nullopt;
    return monitor_at_window(gdk_window_get_display(window), window);
}

void GtkNativeWindow::maximize() {
    if (m_alive) gtk_window_maximize(m_window.get());
}

void GtkNativeWindow::unmaximize() {
    if (m_alive) gtk_window_unmaximize(m_window.get());
}

void GtkNativeWindow::minimize() {
    if (m_alive) gtk_window_iconify(m_window.get());
}

void GtkNativeWindow::set_fullscreen(bool fullscreen) {
    if (!m_alive) return;
    if (fullscreen)
        gtk_window_fullscreen(m_window.get());
    else
        gtk_window_unfullscreen(m_window.get());
}

void GtkNativeWindow::request_close() {
    // The same delete event a window manager's close button produces.
    if (m_alive) gtk_window_close(m_window.get());
}

void GtkNativeWindow::destroy() {
    if (m_alive) gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

gboolean GtkNativeWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (!self->m_alive) return;
        std::weak_ptr<int> watch = self->m_lifetime;
        shell::PhysicalSize size = physical_size(event->width, event->height, self->scale());
        if (size != self->m_reported_size) {
            self->m_reported_size = size;
            self->m_delegate.on_window_event(shell::Resized{size});
            if (watch.expired() || !self->m_alive) return;
        }
        shell::PhysicalPosition position = self->outer_position();
        if (!self->m_reported_position) {
            // Where the window manager first put the window is not a move.
            self->m_reported_position = position;
        } else if (position != *self->m_reported_position) {
            self->m_reported_position = position;
            self->m_delegate.on_window_event(shell::Moved{position});
        }
    });
    return FALSE;
}

gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    std::weak_ptr<int> watch = self->m_lifetime;
    // A failing delegate does not keep the window open.
    bool prevent = guarded_or(false, [&] { return self->m_delegate.on_close_requested(); });
    if (watch.expired() || !self->m_alive) return TRUE;  // already gone
    return prevent ? TRUE : FALSE;                        // FALSE: GTK destroys the window
}

void GtkNativeWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (!self->m_alive) return;
        self->m_alive = false;
        self->m_webview->detach();
        if (self->m_theme_subscription) self->m_theme->unsubscribe(self->m_theme_subscription);
        self->m_theme_subscription = 0;
        // Last: the delegate may release this window from here.
        self->m_delegate.on_window_event(shell::Destroyed{});
    });
}

gboolean GtkNativeWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (self->m_alive) self->m_delegate.on_window_event(shell::Focused{true});
    });
    return FALSE;
}

gboolean GtkNativeWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (self->m_alive) self->m_delegate.on_window_event(shell::Focused{false});
    });
    return FALSE;
}

void GtkNativeWindow::on_scale_factor(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (!self->m_alive) return;
        self->m_delegate.on_window_event(
            shell::ScaleChanged{double(self->scale()), self->inner_size()});
    });
}

void GtkNativeWindow::on_realize(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    if (self->m_maximizable && self->m_minimizable) return;
    // GDK_FUNC_ALL with other bits set means "all but these".
    int functions = GDK_FUNC_ALL;
    if (!self->m_minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (!self->m_maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_set_functions(window, GdkWMFunction(functions));
}

}  // namespace orvelin::gtk
