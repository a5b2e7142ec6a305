#include "identity/icon.h"

namespace orvelin::identity {

// Drawn by tools/gen_default_icon.py into default_icon_pixels.cpp.
extern const uint8_t kDefaultIconPixels[4096];

const Image& default_window_icon() {
    static constexpr Image kIcon{kDefaultIconPixels, 32, 32};
    static_assert(sizeof(kDefaultIconPixels) == 32 * 32 * 4);
    return kIcon;
}

}  // namespace orvelin::identity
