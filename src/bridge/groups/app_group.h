#pragma once

// The app command group: facts about the application for the page.

#include <memory>
#include <string>

#include "bridge/command_group.h"

namespace orvelin::bridge {

// What the app commands tell the page, taken from the package information
// and the configuration when the group is made.
struct AppInfo {
    std::string name;        // the package's product name
    std::string version;     // the package version as text
    std::string identifier;  // the configuration's application identifier
};

// The version of the window shell that the bridge scripts speak to.
inline constexpr std::string_view kBridgeVersion = "2.11.2";

// The listener commands are deliberately absent: the dispatcher answers them
// as not found.
std::unique_ptr<CommandGroup> make_app_group(AppInfo info);

}  // namespace orvelin::bridge
