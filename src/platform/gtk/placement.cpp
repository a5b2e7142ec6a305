/*
 * Adds half of the space left over on each axis to the work area's origin.
 */
#include "platform/gtk/placement.h"

namespace orvelin::gtk {

shell::PhysicalPosition centred_position(const shell::PhysicalRect& work_area,
                                         shell::PhysicalSize inner) {
    auto offset = [](uint32_t available, uint32_t used) {
        // Subtracting as int64_t lets an oversized window give a negative offset: 800 - 1001 gives
        // -100.
        return static_cast<int32_t>((int64_t(available) - int64_t(used)) / 2);
    };
    return {work_area.position.x + offset(work_area.size.width, inner.width),
            work_area.position.y + offset(work_area.size.height, inner.height)};
}

}  // namespace orvelin::gtk
