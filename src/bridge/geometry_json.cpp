/*
 * Builds the JSON objects for positions, sizes and monitors, with the monitor shape composed from
 * the smaller ones, and tests whether a logical point falls on a monitor.
 */
#include "bridge/geometry_json.h"

namespace orvelin::bridge {

OrderedJson position_json(const shell::PhysicalPosition& position) {
    return OrderedJson{{"x", position.x}, {"y", position.y}};
}

OrderedJson size_json(const shell::PhysicalSize& size) {
    return OrderedJson{{"width", size.width}, {"height", size.height}};
}

OrderedJson pointer_json(const shell::PointerPosition& pointer) {
    return OrderedJson{{"x", pointer.x}, {"y", pointer.y}};
}

OrderedJson monitor_json(const shell::Monitor& monitor) {
    return OrderedJson{
        {"name", monitor.name},
        {"size", size_json(monitor.size)},
        {"position", position_json(monitor.position)},
        {"workArea",
         {{"position", position_json(monitor.work_area.position)}, {"size", size_json(monitor.work_area.size)}}},
        {"scaleFactor", monitor.scale_factor},
    };
}

OrderedJson monitor_json(const std::optional<shell::Monitor>& monitor) {
    // Dereferencing selects the overload for a plain monitor, so this does not call itself.
    return monitor ? monitor_json(*monitor) : OrderedJson(nullptr);
}

bool monitor_contains_logical_point(const shell::Monitor& monitor, double x, double y) {
    // A back end that cannot tell the scale reports 0 or less; such a monitor
    // is taken at face value rather than divided into infinity.
    double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1;
    // The scale is a double, so whole pixel values divide without truncation. A monitor at x 3840,
    // 3840 wide with scale 2, spans 1920 up to but excluding 3840.
    double left = monitor.position.x / scale;
    double top = monitor.position.y / scale;
    double right = left + monitor.size.width / scale;
    double bottom = top + monitor.size.height / scale;
    return x >= left && x < right && y >= top && y < bottom;
}

}  // namespace orvelin::bridge
