#pragma once

// What the window shell reports about a window, on the main thread.

#include <string>
#include <variant>
#include <vector>

#include "shell/geometry.h"

namespace orvelin::shell {

struct Resized {
    PhysicalSize size;  // new inner size
};
struct Moved {
    PhysicalPosition position;  // new outer position
};
struct CloseRequested {};
struct Destroyed {};
struct Focused {
    bool focused = false;
};
struct ScaleChanged {
    double scale_factor = 1;
    PhysicalSize inner_size;
};
struct ThemeChanged {
    Theme theme = Theme::Light;
};

// Drag positions are the pointer's, relative to the web view's top-left
// corner, in physical pixels: the back end applies the scale factor, as it
// does for every size and position it reports, so pages see the same unit
// whatever the back end. They may be fractional where the system reports
// fractional positions.
struct DragEnter {
    std::vector<std::string> paths;
    double x = 0;
    double y = 0;
};
struct DragOver {
    double x = 0;
    double y = 0;
};
struct DragDrop {
    std::vector<std::string> paths;
    double x = 0;
    double y = 0;
};
struct DragLeave {};

using WindowEvent = std::variant<Resized, Moved, CloseRequested, Destroyed, Focused, ScaleChanged,
                                 ThemeChanged, DragEnter, DragOver, DragDrop, DragLeave>;

}  // namespace orvelin::shell
