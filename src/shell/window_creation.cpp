/*
 * Computes its results from the arguments alone, without touching a window.
 */
#include "shell/window_creation.h"

#include <algorithm>

#include "base/unicode.h"

namespace orvelin::shell {

bool is_valid_label(std::string_view label) { return all_alphanumeric_or(label, "-/:_"); }

LogicalSize clamp_size(LogicalSize size, std::optional<LogicalSize> min, std::optional<LogicalSize> max) {
    if (max) {
        size.width = std::min(size.width, max->width);
        size.height = std::min(size.height, max->height);
    }
    // Applied last, so the minimum wins a conflict: width 500 with maximum 300 and minimum 400
    // gives 400.
    if (min) {
        size.width = std::max(size.width, min->width);
        size.height = std::max(size.height, min->height);
    }
    return size;
}

LogicalPosition centered_position(PhysicalRect work_area, double scale, LogicalSize inner) {
    int32_t width = to_physical(inner.width, scale);
    int32_t height = to_physical(inner.height, scale);
    // The cast keeps the subtraction signed, so a window wider than the work area gets a negative
    // offset.
    int32_t x = work_area.position.x + (static_cast<int32_t>(work_area.size.width) - width) / 2;
    int32_t y = work_area.position.y + (static_cast<int32_t>(work_area.size.height) - height) / 2;
    // Back to logical units: an x of 160 at scale 2 returns 80.
    return {x / scale, y / scale};
}

}  // namespace orvelin::shell
