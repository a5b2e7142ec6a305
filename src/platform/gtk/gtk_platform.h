#pragma once

// The GTK 3 + WebKitGTK back end. This header names no toolkit type, so the
// program's entry point can include it.

#include <memory>
#include <string_view>

#include "shell/platform.h"

namespace orvelin::gtk {

// Initialises GTK (without command-line arguments) on the calling thread,
// which becomes the main thread. Returns null when no display can be opened.
// `application_id` names the program to the desktop: the Wayland app_id and
// both parts of the X11 WM_CLASS, which is also the launcher file's name
// (<application_id>.desktop), so the shell shows that launcher's name and icon.
std::unique_ptr<shell::Platform> make_gtk_platform(std::string_view application_id);

}  // namespace orvelin::gtk
