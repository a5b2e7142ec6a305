#pragma once

// The menu bar the application shows when the page has installed none: an
// application menu titled with the product name, then File, Edit, View,
// Window and Help, all made of predefined items.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/menu_model.h"

namespace orvelin::shell {

// Ids by which a menu bar's Window and Help submenus are found when the menu
// bar is installed; a page may use them in menus of its own.
inline constexpr std::string_view kWindowMenuId = "__bridge_window_menu__";
inline constexpr std::string_view kHelpMenuId = "__bridge_help_menu__";

struct DefaultMenuInfo {
    std::string package_name{};  // the application submenu's title and the About name
    std::string version{};       // the About version, "major.minor.patch"
    std::optional<std::string> copyright{};
    std::optional<std::string> publisher{};  // the About authors, as a one-element list
    // The system's name of the running application, used in "Hide …",
    // "Quit …" and "About …". An empty name leaves just "Hide", "Quit", "About".
    std::string app_name{};
};

// Builds a new, separate menu bar; each call makes fresh objects with fresh
// generated ids. The objects are made in a fixed order (the Window submenu's
// items and the Window and Help submenus first, then the application submenu,
// File, Edit, View, and the bar last), so the generated ids follow it.
Result<std::shared_ptr<Menu>> build_default_menu(const DefaultMenuInfo& info);

// What installing a menu bar registers with the system: the first top-level
// entry with kWindowMenuId and the first with kHelpMenuId, each only when it
// is a submenu (an item with such an id is ignored).
struct AppMenuRegistrations {
    std::shared_ptr<Submenu> window_menu;
    std::shared_ptr<Submenu> help_menu;
};

AppMenuRegistrations find_app_menu_registrations(const MenuContainer& menu_bar);

}  // namespace orvelin::shell
