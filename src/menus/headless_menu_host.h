#pragma once

// A menu host without a desktop, for tests: it records what it was asked to
// show, keeps popups open until the test closes them, and lets the test
// choose items as a user would.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu_host.h"

namespace orvelin::menus {

class HeadlessMenuHost final : public shell::MenuHost {
public:
    struct Popup {
        std::shared_ptr<shell::MenuContainer> menu;
        std::string window_label;
        std::optional<shell::LogicalPosition> at;
        std::function<void()> on_closed;  // empty once the popup was closed
    };

    Result<void> install_app_menu(const std::shared_ptr<shell::Menu>& menu,
                                  const shell::AppMenuRegistrations& registrations) override;
    Result<void> register_window_menu(const std::shared_ptr<shell::Submenu>& submenu) override;
    Result<void> register_help_menu(const std::shared_ptr<shell::Submenu>& submenu) override;
    void popup(std::shared_ptr<shell::MenuContainer> menu, const std::string& window_label,
               std::optional<shell::LogicalPosition> at, std::function<void()> on_closed) override;

    // As the user choosing the item. Predefined items are not reported, as a
    // real back end performs their action instead.
    void activate(shell::MenuObject& item);
    // Closes the popup with that index (in the order they were shown).
    void close_popup(size_t index);

    // The menu bar shown now, and every install in order.
    std::shared_ptr<shell::Menu> menu_bar;
    std::vector<std::shared_ptr<shell::Menu>> installs;
    // The registered Window and Help menus.
    std::shared_ptr<shell::Submenu> window_menu;
    std::shared_ptr<shell::Submenu> help_menu;
    std::vector<Popup> popups;
    // Makes the next install fail with this text.
    std::optional<std::string> fail_next_install;
};

}  // namespace orvelin::menus
