/*
 * Checks a pixel buffer against its claimed dimensions before handing out an image, so wrong sizes
 * end as an error text and not as an image object.
 */
#include "shell/menu_image.h"

#include <string>
#include <utility>

namespace orvelin::shell {

Result<RgbaImage> RgbaImage::create(std::vector<uint8_t> rgba, uint32_t width, uint32_t height) {
    const size_t length = rgba.size();
    if (length % 4 != 0) {
        return make_error("The length of the `rgba` argument (" + std::to_string(length) +
                          ") isn't divisible by 4, making it impossible to interpret as 32bpp "
                          "RGBA pixels.");
    }
    // Both factors fit in 32 bits, so their product cannot overflow 64.
    const uint64_t expected = uint64_t{width} * uint64_t{height};
    const uint64_t pixels = length / 4;
    // A 2x3 image needs 6 pixels, so 24 bytes; 20 bytes pass the first check but make 5 pixels and
    // fail here. An empty buffer passes when either dimension is zero.
    if (pixels != expected) {
        return make_error(
            "The specified dimensions (" + std::to_string(width) + "x" + std::to_string(height) +
            ") don't match the number of pixels supplied by the `rgba` argument (" +
            std::to_string(pixels) + "). For those dimensions, the expected pixel count is " +
            std::to_string(expected) + ".");
    }
    return RgbaImage(std::move(rgba), width, height);
}

}  // namespace orvelin::shell
