#pragma once

// Display queries in physical pixels. GDK 3 reports monitors in logical
// pixels with an integer scale factor; these helpers multiply out.

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "shell/geometry.h"

namespace orvelin::gtk {

std::vector<shell::Monitor> list_monitors(GdkDisplay* display);
std::optional<shell::Monitor> primary_monitor(GdkDisplay* display);
std::optional<shell::Monitor> monitor_at_window(GdkDisplay* display, GdkWindow* window);
// The monitor GDK would pick for a new window without a position.
GdkMonitor* primary_gdk_monitor(GdkDisplay* display);

}  // namespace orvelin::gtk
