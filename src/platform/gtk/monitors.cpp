/*
 * Turns GDK monitors into shell::Monitor values. The listing, primary and window queries all end
 * in describe, which reads one monitor afresh on each call, so a result is a snapshot that does
 * not follow later changes. A null display, or no monitor found, gives an empty result.
 */
#include "platform/gtk/monitors.h"

#include <algorithm>
#include <string>

namespace orvelin::gtk {

namespace {

// Compares pointers, not models, so twin displays stay distinct; -1 means the monitor is not in
// the list.
int monitor_index(GdkDisplay* display, GdkMonitor* monitor) {
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
        if (gdk_display_get_monitor(display, i) == monitor) return i;
    return -1;
}

// At scale 2, a 1920x1080 monitor at (1920, 0) becomes 3840x2160 at (3840, 0). Positions may be
// negative; sizes are clamped first, since a negative one would wrap to a huge unsigned value.
shell::PhysicalRect physical_rect(const GdkRectangle& rect, int scale) {
    return {{rect.x * scale, rect.y * scale},
            {static_cast<uint32_t>(std::max(0, rect.width * scale)),
             static_cast<uint32_t>(std::max(0, rect.height * scale))}};
}

shell::Monitor describe(GdkMonitor* monitor, int index) {
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    GdkRectangle workarea{};
    gdk_monitor_get_workarea(monitor, &workarea);

    shell::Monitor result;
    // The model string is what the display reports about itself; without one,
    // the position in the display's list keeps the name stable across calls.
    const char* model = gdk_monitor_get_model(monitor);
    // Index 0 gives "Monitor #1", and -1 gives "Monitor #0".
    result.name = (model && *model) ? std::string(model) : "Monitor #" + std::to_string(index + 1);
    shell::PhysicalRect whole = physical_rect(geometry, scale);
    result.position = whole.position;
    result.size = whole.size;
    result.work_area = physical_rect(workarea, scale);
    result.scale_factor = scale;
    return result;
}

}  // namespace

std::vector<shell::Monitor> list_monitors(GdkDisplay* display) {
    std::vector<shell::Monitor> monitors;
    if (!display) return monitors;
    int count = gdk_display_get_n_monitors(display);
    // A null entry is skipped but still uses up its index, so fallback names agree with
    // monitor_index.
    for (int i = 0; i < count; ++i)
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
            monitors.push_back(describe(monitor, i));
    return monitors;
}

GdkMonitor* primary_gdk_monitor(GdkDisplay* display) {
    if (!display) return nullptr;
    // A display may have no primary monitor; the first one then stands in.
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

std::optional<shell::Monitor> primary_monitor(GdkDisplay* display) {
    GdkMonitor* monitor = primary_gdk_monitor(display);
    if (!monitor) return std::nullopt;
    return describe(monitor, monitor_index(display, monitor));
}

std::optional<shell::Monitor> monitor_at_window(GdkDisplay* display, GdkWindow* window) {
    if (!display || !window) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, window);
    if (!monitor) return std::nullopt;
    return describe(monitor, monitor_index(display, monitor));
}

}  // namespace orvelin::gtk
