#pragma once

// The back end this build was configured with (CMake's ORVELIN_BACKEND: GTK
// on Linux). Only the program's entry point names it; everything else works
// on shell::Platform. Each back end defines these functions, and a program
// links exactly one back end.

#include <memory>
#include <string>

#include "shell/platform.h"

namespace orvelin::shell {

struct NativePlatformOptions {
    // Names the program to the desktop (the launcher file, the window class
    // or its equivalent), so the desktop shows that launcher's name and icon.
    std::string application_id;
    // The application's name as people read it ("Orvelin"): the desktop
    // shows it on what the program hands over, such as notifications.
    std::string application_name;
    // The hosted application's URL ("https://app.orvelin.io/"): what pages of
    // its origin hand the desktop is the application's own.
    std::string application_url;
};

// Starts the toolkit on the calling thread, which becomes the main thread.
// Returns null when the desktop cannot be reached (no display).
std::unique_ptr<Platform> make_native_platform(const NativePlatformOptions& options);

// Names the calling thread for the system's debuggers and process lists,
// shortened as far as the system requires. Some systems can name only the
// calling thread, so every thread names itself.
void name_current_thread(const std::string& name);

}  // namespace orvelin::shell
