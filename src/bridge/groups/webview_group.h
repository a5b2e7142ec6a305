#pragma once

// The web view command group: read-only queries of the application's web
// views, plus the `window.print` replacement it places into every page; and
// the keyboard and wheel zoom script that a web view gets when its zoom
// hotkeys are enabled.

#include <memory>
#include <string>
#include <string_view>

#include "bridge/command_group.h"

namespace orvelin::bridge {

// internal_toggle_devtools is deliberately absent: this platform has no
// handler for it, so the dispatcher answers it as not found.
std::unique_ptr<CommandGroup> make_webview_group();

// The zoom script rendered for `os_name` ("linux", "macos"): the zoom keys
// use Control on Linux and Command on macOS. Only web views whose
// configuration enables zoom hotkeys get it.
std::string zoom_script(std::string_view os_name);

}  // namespace orvelin::bridge
