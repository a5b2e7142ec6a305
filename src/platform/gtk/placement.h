#pragma once

// Where a centred window goes: the inner size centred in the work area, in
// physical pixels with signed integer division (rounding toward zero). The
// window frame's top-left corner is put there, so the title bar is not
// counted and the frame sits that much below exact centring.

#include "shell/geometry.h"

namespace orvelin::gtk {

shell::PhysicalPosition centred_position(const shell::PhysicalRect& work_area,
                                         shell::PhysicalSize inner);

}  // namespace orvelin::gtk
