#pragma once

// The window command group: read-only queries of the application's windows
// and the maximize toggle that drag regions use, plus the drag-region script
// it places into every page.

#include <memory>
#include <string_view>

#include "bridge/command_group.h"

namespace orvelin::bridge {

// `os_name` ("linux", "macos") decides how the drag-region script treats a
// double click. The commands that this platform has no answer for
// (activity_name, scene_identifier) are deliberately absent: the dispatcher
// answers them as not found.
std::unique_ptr<CommandGroup> make_window_group(std::string_view os_name);

// The drag-region script rendered for `os_name`, as the group carries it.
std::string drag_region_script(std::string_view os_name);

}  // namespace orvelin::bridge
