#pragma once

// The GTK 3 + WebKitGTK back end. This header names no toolkit type, so the
// program's entry point can include it.

#include <memory>

#include "shell/platform.h"

namespace orvelin::gtk {

// Initialises GTK (without command-line arguments) on the calling thread,
// which becomes the main thread. Returns null when no display can be opened.
std::unique_ptr<shell::Platform> make_gtk_platform();

}  // namespace orvelin::gtk
