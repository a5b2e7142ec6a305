#pragma once

// Pure parts of making a window: label rules and centring.

#include <optional>
#include <string_view>

#include "shell/geometry.h"

namespace orvelin::shell {

// Letters and digits (any script), "-", "/", ":" and "_".
bool is_valid_label(std::string_view label);

// The inner size clamped to the size constraints.
LogicalSize clamp_size(LogicalSize size, std::optional<LogicalSize> min, std::optional<LogicalSize> max);

// Top-left corner (logical) that centres an inner size of `inner` (logical,
// already clamped) in `work_area` (physical) on a display of `scale`. The
// arithmetic is in signed 32-bit physical pixels with division toward zero,
// so the result matches what the desktop would compute for the same numbers.
LogicalPosition centered_position(PhysicalRect work_area, double scale, LogicalSize inner);

}  // namespace orvelin::shell
