/*
 * Builds one top-level window around a web view and turns GTK's signals into events for a
 * delegate. Construction creates the widgets, starts the page load, lets a callback add a menu
 * bar, then places the window, connects signals and shows it; later steps use what earlier ones
 * set. GTK works in logical pixels while sizes and positions are reported in physical ones, so
 * values are multiplied by the scale on the way out. A shared alive flag turns operations into
 * no-ops once the widget is destroyed, whether GTK, the delegate or the owner ends it.
 */
#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/monitors.h"
#include "platform/gtk/placement.h"
#include "platform/gtk/rgba_pixbuf.h"
#include "platform/gtk/window_frame.h"

namespace orvelin::gtk {

namespace {

// Rounds to the nearest whole pixel, so 800.5 becomes 801, and turns a negative value into 0.
// Callers round limits first, minima up and maxima down, so that this rounding cannot loosen them.
int logical_pixels(double value) { return static_cast<int>(std::lround(std::max(0.0, value))); }

// Clamps the requested inner size to the window's size limits.
shell::LogicalSize clamp_size(const shell::WindowAttributes& attributes) {
    // The minimum is applied after the maximum and so wins when the two conflict: a width of 500
    // with maximum 300 and minimum 400 becomes 300, then 400.
    shell::LogicalSize size = attributes.inner_size;
    if (attributes.max_inner_size) {
        size.width = std::min(size.width, attributes.max_inner_size->width);
        size.height = std::min(size.height, attributes.max_inner_size->height);
    }
    if (attributes.min_inner_size) {
        size.width = std::max(size.width, attributes.min_inner_size->width);
        size.height = std::max(size.height, attributes.min_inner_size->height);
    }
    return size;
}

// The monitor's work area in physical pixels decides; the result goes back
// to GTK's logical pixels.
shell::LogicalPosition centred_in_work_area(GdkMonitor* monitor, shell::LogicalSize inner) {
    // Work areas come from GDK in logical pixels; one of 1920 x 1040 at scale 2 is 3840 x 2080
    // physical.
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    shell::PhysicalRect work_area{
        {work.x * scale, work.y * scale},
        {static_cast<uint32_t>(std::max(0, work.width * scale)),
         static_cast<uint32_t>(std::max(0, work.height * scale))}};
    shell::PhysicalPosition top_left = centred_position(
        work_area, {shell::to_physical_size(inner.width, scale),
                    shell::to_physical_size(inner.height, scale)});
    // Divided as doubles to keep half pixels: a physical 301 at scale 2 is 150.5, which place()
    // rounds to 151, where integer division would give 150.
    return {double(top_left.x) / scale, double(top_left.y) / scale};
}

// Clamps before the cast, since a negative int turned into uint32_t would become a size of
// billions of pixels.
shell::PhysicalSize physical_size(int width, int height, int scale) {
    return {static_cast<uint32_t>(std::max(0, width * scale)),
            static_cast<uint32_t>(std::max(0, height * scale))};
}

}  // namespace

GtkNativeWindow::GtkNativeWindow(const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate,
                                 std::shared_ptr<SystemTheme> theme)
    : m_delegate(delegate),
      m_theme(std::move(theme)),
      m_maximizable(attributes.maximizable),
      m_minimizable(attributes.minimizable),
      m_keep_above(attributes.always_on_top) {}

// Construction is split in two because build() can fail and a constructor could only throw. The
// object is on the heap before build() hands out its address to signals and the theme
// subscription, so that address stays valid for them. On an error the destructor runs on a partly
// built window.
Result<std::unique_ptr<GtkNativeWindow>> GtkNativeWindow::create(
    const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate,
    std::shared_ptr<WebContextHost> host, std::shared_ptr<SystemTheme> theme,
    std::function<void(GtkNativeWindow&)> before_show) {
    std::unique_ptr<GtkNativeWindow> window(new GtkNativeWindow(attributes, delegate, std::move(theme)));
    if (auto built = window->build(attributes, std::move(host), before_show); !built)
        return built.error();
    return window;
}

Result<void> GtkNativeWindow::build(const shell::WindowAttributes& attributes,
                                    std::shared_ptr<WebContextHost> host,
                                    const std::function<void(GtkNativeWindow&)>& before_show) {
    auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget) return Error{"failed to create the window"};
    m_window = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(widget));
    GtkWindow* window = m_window.get();

    if (auto icon = apply_icon(attributes.icon); !icon) {
        // GTK owns a new toplevel, so it must be destroyed explicitly. The "destroy" signal is not
        // connected yet, so on_destroy cannot clear the flag; clearing it here keeps the
        // destructor from destroying the widget a second time.
        gtk_widget_destroy(widget);
        m_alive = false;
        return icon.error();
    }

    auto web_view = GtkNativeWebView::create(attributes, m_delegate, std::move(host));
    if (!web_view) {
        gtk_widget_destroy(widget);
        m_alive = false;
        return web_view.error();
    }
    m_webview = std::move(*web_view);
    // The load goes first: it starts the engine's web process (and, with the
    // sandbox, its helpers), whose launch then overlaps building the rest of
    // the window, its menu bar included, and showing it.
    m_webview->load(attributes.url);

    gtk_window_set_title(window, attributes.title.c_str());
    gtk_window_set_decorated(window, attributes.decorations);
    gtk_window_set_deletable(window, attributes.closable);

    shell::LogicalSize size = clamp_size(attributes);
    gtk_window_set_default_size(window, logical_pixels(size.width), logical_pixels(size.height));
    // The limits are the web view's: its size request holds the minimum, so
    // the window's own minimum grows with the menu bar above it, and the
    // maximum is applied with the bar's height added (apply_max_size).
    m_max_inner_size = attributes.max_inner_size;
    // Rounded up so the view cannot end below the minimum: 300.2 asks for 301. A window of fixed
    // size gets its request further down instead.
    if (attributes.resizable && attributes.min_inner_size)
        gtk_widget_set_size_request(m_webview->widget(),
                                    logical_pixels(std::ceil(attributes.min_inner_size->width)),
                                    logical_pixels(std::ceil(attributes.min_inner_size->height)));
    // No menu bar exists yet, so this sets the bare maximum; set_menu_bar_widget applies it again
    // once a bar changes the height.
    apply_max_size();
    gtk_window_set_resizable(window, attributes.resizable);
    // GTK sizes a window that is not resizable from what its content requests and disregards the
    // default size, so the view has to request the wanted size itself.
    if (!attributes.resizable)
        gtk_widget_set_size_request(m_webview->widget(), logical_pixels(size.width),
                                    logical_pixels(size.height));

    m_box = GObjectPtr<GtkWidget>::ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    // Packed from the end, so a menu bar packed from the start lands above it. The box must exist
    // before before_show runs, as set_menu_bar_widget packs into it.
    gtk_box_pack_end(GTK_BOX(m_box.get()), m_webview->widget(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), m_box.get());
    // Chrome such as the menu bar goes in before the window is placed and
    // first shown.
    if (before_show) before_show(*this);

    // Comes after before_show because centring counts the menu bar's height.
    place(attributes, size);

    // Connected before show(), which realizes a visible window: on_realize has to catch that
    // moment, and on_configure takes its baseline from the first position reported.
    m_signals.emplace_back(window, "configure-event", G_CALLBACK(on_configure), this);
    m_signals.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
    m_signals.emplace_back(window, "destroy", G_CALLBACK(on_destroy), this);
    m_signals.emplace_back(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    m_signals.emplace_back(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    m_signals.emplace_back(window, "notify::scale-factor", G_CALLBACK(on_scale_factor), this);
    m_signals.emplace_back(window, "realize", G_CALLBACK(on_realize), this);
    m_signals.emplace_back(m_webview->widget(), "size-allocate",
                           G_CALLBACK(on_web_view_allocate), this);
    // The callback holds a bare pointer to this window, so both on_destroy and the destructor
    // unsubscribe it.
    m_theme_subscription = m_theme->subscribe([this](shell::Theme theme) {
        if (m_alive) m_delegate.on_window_event(shell::ThemeChanged{theme});
    });

    show(attributes);
    return {};
}

Result<void> GtkNativeWindow::apply_icon(const shell::ImageView& icon) {
    // Only an icon with both sides zero counts as absent; one with a single zero side goes on to
    // the conversion.
    if (icon.width == 0 && icon.height == 0) return {};  // no icon of its own
    auto pixbuf = pixbuf_from_rgba(icon);
    if (!pixbuf) return Error{"failed to convert the window icon"};
    gtk_window_set_icon(m_window.get(), pixbuf.get());
    return {};
}

void GtkNativeWindow::place(const shell::WindowAttributes& attributes, shell::LogicalSize size) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window.get()));
    GdkMonitor* monitor = primary_gdk_monitor(display);
    int monitor_scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    // Records the requested size as already reported. It answers inner_size() until the view is
    // realized, and a first allocation of the same size then sends no Resized.
    m_reported_size = {shell::to_physical_size(size.width, monitor_scale),
                       shell::to_physical_size(size.height, monitor_scale)};
    // An explicit position wins over centring. With neither, or with no monitor to centre on, the
    // window is not moved and the window manager chooses the place.
    std::optional<shell::LogicalPosition> position = attributes.position;
    // The whole window is centred, menu bar included.
    if (!position && attributes.center && monitor)
        position = centred_in_work_area(monitor, {size.width, size.height + m_menu_bar_height});
    if (position)
        gtk_window_move(m_window.get(), static_cast<int>(std::lround(position->x)),
                        static_cast<int>(std::lround(position->y)));
}

void GtkNativeWindow::show(const shell::WindowAttributes& attributes) {
    GtkWindow* window = m_window.get();
    // Asked for before the window is mapped, so that it can first appear in these states rather
    // than change after it is on screen.
    if (attributes.always_on_top) gtk_window_set_keep_above(window, TRUE);
    if (attributes.maximized) gtk_window_maximize(window);
    if (attributes.fullscreen) gtk_window_fullscreen(window);
    // Shows the content and not the toplevel, because show_all on the window would also put a
    // window on screen that was created hidden.
    gtk_widget_show_all(m_box.get());
    // Keyboard input goes to the page from the start.
    gtk_widget_grab_focus(m_webview->widget());
    if (!attributes.visible) return;
    if (attributes.focus) {
        gtk_window_present(window);
    } else {
        // Asks the window manager not to give the window focus when it appears; gtk_window_present
        // would ask for the opposite.
        gtk_window_set_focus_on_map(window, FALSE);
        gtk_widget_show(GTK_WIDGET(window));
    }
}

GtkNativeWindow::~GtkNativeWindow() {
    // Ends the lifetime token first, so an on_delete still on the stack learns that its window is
    // gone.
    m_lifetime.reset();
    // The id is zero when on_destroy has already unsubscribed.
    if (m_theme_subscription) m_theme->unsubscribe(m_theme_subscription);
    // Disconnected first: a window released by its owner reports nothing more.
    m_signals.clear();
    if (m_webview) m_webview->detach();
    // Skipped when GTK destroyed the widget earlier. Otherwise the flag is cleared here, since
    // on_destroy is disconnected by now, and the delegate gets no Destroyed event.
    if (m_alive && m_window) {
        m_alive = false;
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

// Replaces the current bar, or removes it when given null, and then corrects the window's height
// by the difference between the old and new bar.
void GtkNativeWindow::set_menu_bar_widget(GtkWidget* menu_bar) {
    if (!m_alive) return;
    if (m_menu_bar) gtk_container_remove(GTK_CONTAINER(m_box.get()), m_menu_bar.get());
    m_menu_bar.reset();
    int old_height = m_menu_bar_height;
    m_menu_bar_height = 0;
    if (menu_bar) {
        m_menu_bar = GObjectPtr<GtkWidget>::ref(menu_bar);
        gtk_box_pack_start(GTK_BOX(m_box.get()), menu_bar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(m_box.get()), menu_bar, 0);
        // Shown before it is measured, because GTK gives a hidden widget a preferred height of 0.
        // The natural height is the one kept.
        gtk_widget_show_all(menu_bar);
        int minimum = 0;
        gtk_widget_get_preferred_height(menu_bar, &minimum, &m_menu_bar_height);
    }
    // Replacing a bar of 30 by one of 24 gives -6, so a window 630 high becomes 624 and the web
    // view stays at 600. Bars of equal height need no resize.
    int delta = m_menu_bar_height - old_height;
    if (delta == 0) return;
    // Raised before the resize, or the old maximum could cut off the growth.
    apply_max_size();
    // The bar is chrome: the window grows or shrinks by its height, so the
    // web view keeps the size it has (or was asked to have).
    GtkWindow* window = m_window.get();
    int width = 0, height = 0;
    // An unmapped window takes its height from the default size, so that is what changes: 600 with
    // a bar of 25 becomes 625. GTK gives -1 for a default that was not set, and that is left
    // alone.
    if (!gtk_widget_get_mapped(GTK_WIDGET(window))) {
        gtk_window_get_default_size(window, &width, &height);
        if (height > 0) gtk_window_set_default_size(window, width, std::max(1, height + delta));
        return;
    }
    GdkWindow* native = gdk_window();
    GdkWindowState flags = native ? gdk_window_get_state(native) : GdkWindowState(0);
    // The window manager decides the size of a maximized or fullscreen window, so there the web
    // view gives up or gains the bar's height.
    if (flags & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return;
    gtk_window_get_size(window, &width, &height);
    gtk_window_resize(window, width, std::max(1, height + delta));
}

void GtkNativeWindow::apply_max_size() {
    if (!m_max_inner_size) return;
    GdkGeometry geometry{};
    // Rounded down so the maximum is not exceeded: 800.7 allows 800. Only the maximum is flagged
    // as set, which leaves the minimum to the web view's size request.
    geometry.max_width = logical_pixels(std::floor(m_max_inner_size->width));
    geometry.max_height = logical_pixels(std::floor(m_max_inner_size->height)) + m_menu_bar_height;
    gtk_window_set_geometry_hints(m_window.get(), nullptr, &geometry, GDK_HINT_MAX_SIZE);
}

int GtkNativeWindow::scale() const {
    return m_window ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_window.get()))) : 1;
}

// Null before the window is realized as well as after it is destroyed; callers use it as the test
// for both.
GdkWindow* GtkNativeWindow::gdk_window() const {
    return m_alive ? gtk_widget_get_window(GTK_WIDGET(m_window.get())) : nullptr;
}

std::string GtkNativeWindow::title() const {
    const char* title = m_window ? gtk_window_get_title(m_window.get()) : nullptr;
    return title ? title : "";
}

double GtkNativeWindow::scale_factor() const { return scale(); }

// The page's window is the web view: its origin on the screen, or on
// Wayland within the visible frame (window_frame.h).
shell::PhysicalPosition GtkNativeWindow::inner_position() const {
    if (!gdk_window()) return {};
    GdkPoint origin = toplevel_origin(m_window.get());
    int dx = 0, dy = 0;
    gtk_widget_translate_coordinates(m_webview->widget(), GTK_WIDGET(m_window.get()), 0, 0, &dx,
                                     &dy);
    // The offset is added in logical pixels and the sum scaled: an origin of (100, 50) with the
    // view at (0, 37) gives (200, 174) at scale 2.
    return {(origin.x + dx) * scale(), (origin.y + dy) * scale()};
}

shell::PhysicalPosition GtkNativeWindow::outer_position() const {
    if (!gdk_window()) return {};
    GdkRectangle frame = outer_frame(m_window.get());
    return {frame.x * scale(), frame.y * scale()};
}

// The web view's area; before GTK first allocated it, the size it was given.
shell::PhysicalSize GtkNativeWindow::inner_size() const {
    if (!m_alive) return {};
    GtkWidget* web_view = m_webview->widget();
    if (!gtk_widget_get_realized(web_view)) return m_reported_size;
    return physical_size(gtk_widget_get_allocated_width(web_view),
                         gtk_widget_get_allocated_height(web_view), scale());
}

shell::PhysicalSize GtkNativeWindow::outer_size() const {
    // With no native window there is no frame to measure, so the web view's size stands in for it.
    if (!gdk_window()) return inner_size();
    GdkRectangle frame = outer_frame(m_window.get());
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
    // Before the window is realized the flags are zero, so a requested maximize or fullscreen does
    // not show here yet.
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

// This and the calls below are requests to the window manager; state() changes once it reports the
// result.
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

// Does not ask on_close_requested, so the delegate cannot refuse. on_destroy runs within this call
// and the delegate may release the window there, so no member may be used afterwards.
void GtkNativeWindow::destroy() {
    if (m_alive) gtk_widget_destroy(GTK_WIDGET(m_window.get()));
}

gboolean GtkNativeWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (!self->m_alive) return;
        // Configure events also arrive for size changes, so the position is compared with the last
        // one: (200, 100) twice sends nothing, then (260, 100) sends Moved.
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

// Sizes are the web view's, so Resized follows its allocation rather than
// the toplevel's configure events.
void GtkNativeWindow::on_web_view_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (!self->m_alive) return;
        shell::PhysicalSize size =
            physical_size(allocation->width, allocation->height, self->scale());
        // GTK can allocate the same size repeatedly; only a change in physical pixels is reported.
        // The new size is stored before the delegate is called, so a nested allocation compares
        // against it.
        if (size == self->m_reported_size) return;
        self->m_reported_size = size;
        self->m_delegate.on_window_event(shell::Resized{size});
    });
}

gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    // The delegate may release the window while it answers. This weak pointer lives on the stack,
    // so it can still be asked afterwards.
    std::weak_ptr<int> watch = self->m_lifetime;
    // A failing delegate does not keep the window open.
    bool prevent = guarded_or(false, [&] { return self->m_delegate.on_close_requested(); });
    // The order matters: once the token has expired, reading m_alive would touch freed memory.
    // TRUE stops GTK from destroying the widget again.
    if (watch.expired() || !self->m_alive) return TRUE;  // already gone
    return prevent ? TRUE : FALSE;                        // FALSE: GTK destroys the window
}

void GtkNativeWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    guarded([&] {
        if (!self->m_alive) return;
        // Cleared before anything else, so that calls the delegate makes while handling Destroyed
        // find the window already dead.
        self->m_alive = false;
        self->m_webview->detach();
        if (self->m_theme_subscription) self->m_theme->unsubscribe(self->m_theme_subscription);
        // Zeroed so that the destructor does not unsubscribe a second time.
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
    // FALSE lets GTK's own focus handling run, which passes the focus on to the widget inside.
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
        // An unchanged 800 x 600 allocation going from scale 1 to 2 is sent as 1600 x 1200. The
        // last reported size is not updated here, so a following allocation can send Resized too.
        self->m_delegate.on_window_event(
            shell::ScaleChanged{double(self->scale()), self->inner_size()});
    });
}

// Window functions belong to the native window, which exists only from realization on, so they
// cannot be set in build().
void GtkNativeWindow::on_realize(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    if (self->m_maximizable && self->m_minimizable) return;
    // GDK_FUNC_ALL with other bits set means "all but these".
    int functions = GDK_FUNC_ALL;
    // With only minimizing disallowed the value is ALL | MINIMIZE, which leaves every function but
    // that one.
    if (!self->m_minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (!self->m_maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_set_functions(window, GdkWMFunction(functions));
}

}  // namespace orvelin::gtk
