/* Asks a top-level window to close, the way a window manager does when the
 * user clicks the close button: a WM_PROTOCOLS client message carrying
 * WM_DELETE_WINDOW. (Destroying the X window, as `xdotool windowclose` does,
 * is not a close request: the application never sees "delete-event".)
 *
 * Usage: xclose WINDOW-ID   (decimal or 0x-prefixed hexadecimal)
 * Exit status: 0 when the message was sent, 1 on a bad argument, 2 when the
 * display cannot be opened, 3 when the window does not exist.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

static int g_bad_window = 0;

static int on_x_error(Display* display, XErrorEvent* error)
{
    (void)display;
    if (error->error_code == BadWindow)
        g_bad_window = 1;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 1;
    }
    char* end = NULL;
    unsigned long id = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        fprintf(stderr, "xclose: not a window id: %s\n", argv[1]);
        return 1;
    }

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xclose: cannot open display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        return 2;
    }
    XSetErrorHandler(on_x_error);

    Window window = (Window)id;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || g_bad_window) {
        fprintf(stderr, "xclose: no such window: 0x%lx\n", id);
        XCloseDisplay(display);
        return 3;
    }

    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);

    int status = g_bad_window ? 3 : 0;
    if (g_bad_window)
        fprintf(stderr, "xclose: no such window: 0x%lx\n", id);
    XCloseDisplay(display);
    return status;
}
