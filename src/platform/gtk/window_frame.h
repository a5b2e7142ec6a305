#pragma once

// Where a window is, as far as the session lets a client know.
//
// On X11 a client learns the global position of its windows and of the
// pointer. On Wayland it never does: the compositor places windows, and GDK
// answers positions relative to the window's own surface. There the page's
// coordinate space is the window's visible frame: its top-left corner is
// (0, 0), and the pointer counts from there while it is over the window.
//
// Under client-side decorations (GTK's way on Wayland) GTK draws the title bar
// itself and leaves an invisible shadow margin around it; the toplevel
// GdkWindow covers both. The visible frame is the title bar and the content,
// never the margin.

#include <gtk/gtk.h>

#include <optional>

#include "shell/geometry.h"

namespace orvelin::gtk {

// True on X11, false on Wayland.
bool knows_global_positions(GdkDisplay* display);

// The title bar GTK draws plus the window's content, in the toplevel's own
// coordinates (logical pixels): the window as the user sees it.
GdkRectangle visible_frame(GtkWindow* window);

// Where the top-left corner of the toplevel GdkWindow lies in the page's
// coordinate space (logical pixels): its place on the screen on X11; on
// Wayland the shadow margin's offset, negated, so that the frame is at (0, 0).
GdkPoint toplevel_origin(GtkWindow* window);

// The frame's rectangle in the page's coordinate space (logical pixels): the
// window manager's frame on X11 when it draws the decorations, else the
// visible frame.
GdkRectangle outer_frame(GtkWindow* window);

// The pointer in physical pixels: on X11 on the desktop; on Wayland within
// the visible frame of the main window it is over. Nothing when the session
// has no pointer, or (Wayland) the pointer is over no main window of this
// program.
std::optional<shell::PointerPosition> pointer_position(GdkDisplay* display);

}  // namespace orvelin::gtk
