#pragma once

// The JSON shapes in which the window and web view commands and the window
// events hand geometry to the page, with their members in the order the page
// sees them. Sizes and positions are physical pixels; the pointer keeps its
// fractional part.

#include <optional>

#include "bridge/call.h"
#include "shell/geometry.h"

namespace orvelin::bridge {

// { "x", "y" } as integers.
OrderedJson position_json(const shell::PhysicalPosition& position);
// { "width", "height" } as integers.
OrderedJson size_json(const shell::PhysicalSize& size);
// { "x", "y" } as numbers.
OrderedJson pointer_json(const shell::PointerPosition& pointer);
// { "name", "size", "position", "workArea": { "position", "size" }, "scaleFactor" }.
OrderedJson monitor_json(const shell::Monitor& monitor);
// The monitor, or null when there is none.
OrderedJson monitor_json(const std::optional<shell::Monitor>& monitor);

// Whether a point in logical desktop coordinates lies on the monitor. The
// monitor's physical bounds are divided by its own scale factor first; the
// left and top edges belong to the monitor, the right and bottom ones to its
// neighbours, so a point on a shared edge has exactly one monitor.
bool monitor_contains_logical_point(const shell::Monitor& monitor, double x, double y);

}  // namespace orvelin::bridge
