#pragma once

// The application's menu state: the current application menu, the menu each
// window has recorded, the registered Window and Help menus, the menu
// channel registry, and the host that shows all of it. Lives on the main
// thread as long as the application; only the channel registry is shared
// with other threads (it has its own lock).

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "menus/menu_channels.h"
#include "shell/default_menu.h"
#include "shell/menu_host.h"
#include "shell/menu_model.h"

namespace orvelin::bridge {
class Channels;
}

namespace orvelin::menus {

class MenuState final : public shell::MenuHostDelegate {
public:
    // Becomes the host's delegate until destroyed. `info` serves the default
    // menus and the labels of predefined items that pages create.
    MenuState(shell::MenuHost& host, bridge::Channels& channels, shell::DefaultMenuInfo info);
    ~MenuState() override;

    MenuState(const MenuState&) = delete;
    MenuState& operator=(const MenuState&) = delete;

    shell::MenuHost& host() { return m_host; }
    bridge::Channels& channels() { return m_channels; }
    MenuChannelRegistry& channel_registry() { return m_channel_registry; }
    const shell::DefaultMenuInfo& default_menu_info() const { return m_info; }

    // The application menu: null until one is installed.
    const std::shared_ptr<shell::Menu>& app_menu() const { return m_app_menu; }
    // Shows the menu as the menu bar with its Window and Help submenus
    // registered, then records it. Answers the menu it replaced (or null);
    // on failure nothing changes.
    Result<std::shared_ptr<shell::Menu>> set_app_menu(std::shared_ptr<shell::Menu> menu);

    // A new window records the application menu of that moment as its own.
    void on_window_created(const std::string& window_label);
    void on_window_destroyed(const std::string& window_label);
    // The window's recorded menu, or null.
    std::shared_ptr<shell::Menu> window_menu(std::string_view window_label) const;
    // Records the menu as the window's own and answers the previous one (or null).
    std::shared_ptr<shell::Menu> set_window_menu(const std::string& window_label,
                                                 std::shared_ptr<shell::Menu> menu);

    // The submenus registered as the application's Window and Help menus.
    Result<void> register_window_menu(std::shared_ptr<shell::Submenu> submenu);
    Result<void> register_help_menu(std::shared_ptr<shell::Submenu> submenu);
    const std::shared_ptr<shell::Submenu>& registered_window_menu() const { return m_window_menu; }
    const std::shared_ptr<shell::Submenu>& registered_help_menu() const { return m_help_menu; }

    // MenuHostDelegate: flips a check item, then sends the item's id on the
    // channel registered for it. A failure to send is ignored.
    void on_menu_item_activated(shell::MenuObject& item) override;

private:
    shell::MenuHost& m_host;
    bridge::Channels& m_channels;
    shell::DefaultMenuInfo m_info;
    MenuChannelRegistry m_channel_registry;
    std::shared_ptr<shell::Menu> m_app_menu;
    std::map<std::string, std::shared_ptr<shell::Menu>, std::less<>> m_window_menus;
    std::shared_ptr<shell::Submenu> m_window_menu;
    std::shared_ptr<shell::Submenu> m_help_menu;
};

// Start-up: builds the default menu bar and installs it as the application
// menu. A failure ends start-up.
Result<void> install_default_menu(MenuState& state);

}  // namespace orvelin::menus
