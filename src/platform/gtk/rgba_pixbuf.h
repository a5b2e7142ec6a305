#pragma once

// RGBA pixels from portable code (the window icon, menu icons, the About
// logo) as GdkPixbufs.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/gobject_ptr.h"
#include "shell/platform.h"

namespace orvelin::gtk {

// A pixbuf with its own copy of the pixels, so it never depends on the
// caller's buffer. Null when the image has no pixels, a side of 0, or more
// bytes than GdkPixbuf's int sizes can count.
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const shell::ImageView& image);

}  // namespace orvelin::gtk
