#include "platform/gtk/window_frame.h"

#include <gdk/gdkwayland.h>

#include <algorithm>

namespace orvelin::gtk {

namespace {

void unite_visible_child(GtkWidget* child, gpointer data) {
    // A popover (the emoji chooser of a text field, say) floats over the window.
    if (!gtk_widget_get_visible(child) || GTK_IS_POPOVER(child)) return;
    auto* frame = static_cast<std::optional<GdkRectangle>*>(data);
    GdkRectangle allocation{};
    gtk_widget_get_allocation(child, &allocation);
    if (allocation.width <= 0 || allocation.height <= 0) return;
    if (!*frame) {
        *frame = allocation;
        return;
    }
    GdkRectangle united{};
    gdk_rectangle_union(&**frame, &allocation, &united);
    *frame = united;
}

bool client_side_decorated(GtkWindow* window) {
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
    return gtk_style_context_has_class(style, "csd") ||
           gtk_style_context_has_class(style, "solid-csd");
}

}  // namespace

bool knows_global_positions(GdkDisplay* display) {
    return display && !GDK_IS_WAYLAND_DISPLAY(display);
}

GdkRectangle visible_frame(GtkWindow* window) {
    // The children of a GtkWindow, internal ones included, are its title bar
    // (when GTK draws one) and its content; together they are what shows.
    std::optional<GdkRectangle> frame;
    gtk_container_forall(GTK_CONTAINER(window), unite_visible_child, &frame);
    if (frame) return *frame;
    GtkWidget* widget = GTK_WIDGET(window);
    return {0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

GdkPoint toplevel_origin(GtkWindow* window) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* native = gtk_widget_get_window(widget);
    if (!native) return {0, 0};
    if (knows_global_positions(gdk_window_get_display(native))) {
        GdkPoint origin{0, 0};
        gdk_window_get_origin(native, &origin.x, &origin.y);
        return origin;
    }
    GdkRectangle frame = visible_frame(window);
    return {-frame.x, -frame.y};
}

GdkRectangle outer_frame(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (!native) return {};
    if (knows_global_positions(gdk_window_get_display(native)) && !client_side_decorated(window)) {
        GdkRectangle extents{};
        gdk_window_get_frame_extents(native, &extents);
        return extents;
    }
    GdkRectangle frame = visible_frame(window);
    GdkPoint origin = toplevel_origin(window);
    return {origin.x + frame.x, origin.y + frame.y, frame.width, frame.height};
}

std::optional<shell::PointerPosition> pointer_position(GdkDisplay* display) {
    if (!display) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    if (knows_global_positions(display)) {
        double x = 0, y = 0;
        gdk_device_get_position_double(pointer, nullptr, &x, &y);
        // GDK gives the pointer in logical pixels of the desktop; the monitor
        // under it decides how many device pixels that is.
        int scale = 1;
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, int(x), int(y)))
            scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        return shell::PointerPosition{x * scale, y * scale};
    }
    // Wayland tells a client where the pointer is only while it is over one
    // of the client's surfaces.
    GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
    if (!under) return std::nullopt;
    GdkWindow* toplevel = gdk_window_get_toplevel(under);
    gpointer owner = nullptr;
    gdk_window_get_user_data(toplevel, &owner);
    if (!owner || !GTK_IS_WINDOW(owner)) return std::nullopt;
    // Only a main window counts: menus, the About panel and other dialogs have
    // frames of their own, from which no other position is measured.
    GtkWindow* window = GTK_WINDOW(owner);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || gtk_window_get_transient_for(window))
        return std::nullopt;
    double x = 0, y = 0;
    gdk_window_get_device_position_double(toplevel, pointer, &x, &y, nullptr);
    GdkPoint origin = toplevel_origin(window);
    int scale = std::max(1, gdk_window_get_scale_factor(toplevel));
    return shell::PointerPosition{(x + origin.x) * scale, (y + origin.y) * scale};
}

}  // namespace orvelin::gtk
