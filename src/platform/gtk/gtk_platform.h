#pragma once

// The GTK 3 + WebKitGTK back end. This header names no toolkit type, so the
// program's entry point can include it.

#include <memory>
#include <string>

#include "shell/platform.h"

namespace orvelin::gtk {

struct GtkPlatformOptions {
    // Names the program to the desktop: the Wayland app_id and both parts of
    // the X11 WM_CLASS, which is also the launcher file's name
    // (<application_id>.desktop), so the shell shows that launcher's name and icon.
    std::string application_id;
    // The name people read, where the desktop shows one (notifications).
    std::string application_name;
    // The hosted application's URL: notifications of pages of its origin are
    // the application's own; any other origin's name their sender.
    std::string application_url;
    // Calls go first as messages answered directly (the engine's message
    // handler with reply). Off, pages send them to the "ipc" scheme first,
    // as a back end without that handler would; the end-to-end tests use
    // this to run every carrier in the real engine.
    bool answer_call_messages = true;
    // The engine's stand-in camera and microphone, for tests of the
    // permission questions on machines without capture devices. The
    // shipped program never turns them on.
    bool mock_capture_devices = false;
};

// Initialises GTK (without command-line arguments) on the calling thread,
// which becomes the main thread. Returns null when no display can be opened.
std::unique_ptr<shell::Platform> make_gtk_platform(GtkPlatformOptions options);

}  // namespace orvelin::gtk
