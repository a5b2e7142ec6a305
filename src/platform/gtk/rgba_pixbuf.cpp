/*
 * Checks an image's size, then wraps one copy of its pixels as a pixbuf.
 */
#include "platform/gtk/rgba_pixbuf.h"

#include <climits>
#include <cstdint>

namespace orvelin::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const shell::ImageView& image) {
    // The width limit comes first: it keeps the 64-bit product from wrapping and the row stride
    // within int.
    if (!image.pixels || image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 ||
        uint64_t(image.width) * 4 * image.height > uint64_t(INT_MAX))
        return {};
    int width = static_cast<int>(image.width);
    int height = static_cast<int>(image.height);
    g_autoptr(GBytes) bytes = g_bytes_new(image.pixels, gsize(width) * 4 * gsize(height));
    // The pixbuf takes its own reference, so the bytes outlive `bytes`.
    return GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4));
}

}  // namespace orvelin::gtk
