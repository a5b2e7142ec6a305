#pragma once

// The "menu" command group: pages build native menus out of the menu item
// model, read and change them, install one as the application menu, pop one
// up, and hear through channels which items the user chooses.
//
// Every menu and item handed to the page is added anew to the calling web
// view's resource table, and resource ids are looked up only there.

#include <memory>
#include <string_view>

#include "bridge/command_group.h"

namespace orvelin::menus {

class MenuState;

inline constexpr std::string_view kUnexpectedKindText = "unexpected menu item kind";

std::unique_ptr<bridge::CommandGroup> make_menu_group(MenuState& state);

}  // namespace orvelin::menus
