#pragma once

// What a back end does with the menus that portable code builds: show one as
// the application's menu bar, pop one up as a context menu, and report the
// items the user chooses. Menus are plain model objects (shell/menu_model.h);
// a back end renders them and re-renders what changes by watching the
// objects' change handlers, so nothing here announces changes.
//
// One of the interfaces a back end implements, beside those of platform.h:
// the host belongs to the platform (Platform::menu_host), and the menus
// layer above drives it. Every member is called on the main thread, and the
// host reports on it. The delegate it is given must outlive it or be
// replaced by null first. Inside on_menu_item_activated the delegate may
// change or replace any menu, including the one shown and the item reported.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/default_menu.h"
#include "shell/geometry.h"
#include "shell/menu_model.h"

namespace orvelin::shell {

// Receives the items the user chose.
class MenuHostDelegate {
public:
    virtual ~MenuHostDelegate() = default;
    // A normal, check or icon item was chosen, in the menu bar, by its
    // accelerator or in a popup. The model is the truth: the delegate flips a
    // check item's state itself, and the host shows the change when the
    // object reports it. Predefined items are the host's own business: it
    // performs their action and does not report them.
    virtual void on_menu_item_activated(MenuObject& item) = 0;
};

class MenuHost {
public:
    virtual ~MenuHost() = default;

    void set_delegate(MenuHostDelegate* delegate) { m_delegate = delegate; }
    MenuHostDelegate* delegate() const { return m_delegate; }

    // Shows the menu as the application's menu bar, replacing the one shown,
    // and registers the given submenus (either may be null) as the
    // application's Window and Help menus. A failure leaves the shown bar as
    // it was.
    virtual Result<void> install_app_menu(const std::shared_ptr<Menu>& menu,
                                          const AppMenuRegistrations& registrations) = 0;

    // Registers a submenu as the application's Window or Help menu. A desktop
    // without such a notion accepts it and shows no change.
    virtual Result<void> register_window_menu(const std::shared_ptr<Submenu>& submenu) = 0;
    virtual Result<void> register_help_menu(const std::shared_ptr<Submenu>& submenu) = 0;

    // Shows the menu as a context menu in the window with that label, at a
    // position in logical units from the top-left corner of its content area,
    // or at the pointer. Returns at once; `on_closed` runs once on the main
    // thread when the menu has closed, whether or not an item was chosen (and
    // after that item was reported). The host keeps the menu alive while it is
    // shown. If the window does not exist, `on_closed` runs without anything
    // being shown.
    virtual void popup(std::shared_ptr<MenuContainer> menu, const std::string& window_label,
                       std::optional<LogicalPosition> at,
                       std::function<void()> on_closed) = 0;

protected:
    // For back ends: reports a chosen item to the delegate, if there is one.
    void report_activation(MenuObject& item) {
        if (m_delegate) m_delegate->on_menu_item_activated(item);
    }

private:
    MenuHostDelegate* m_delegate = nullptr;
};

}  // namespace orvelin::shell
