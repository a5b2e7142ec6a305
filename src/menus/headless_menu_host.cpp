/*
 * Records menus in plain members: installs and popups are appended to lists, while the current
 * menu bar, window menu and help menu are replaced. Activations and popup closings are triggered
 * by calls, not by user input.
 */
#include "menus/headless_menu_host.h"

#include <utility>

namespace orvelin::menus {

Result<void> HeadlessMenuHost::install_app_menu(const std::shared_ptr<shell::Menu>& menu,
                                                const shell::AppMenuRegistrations& registrations) {
    // The exchange clears the message as it is taken, so one setting fails one install, and that
    // install records nothing.
    if (fail_next_install) return make_error(*std::exchange(fail_next_install, std::nullopt));
    menu_bar = menu;
    installs.push_back(menu);
    // A registration without a window or help menu leaves the earlier one in place.
    if (registrations.window_menu) window_menu = registrations.window_menu;
    if (registrations.help_menu) help_menu = registrations.help_menu;
    return {};
}

Result<void> HeadlessMenuHost::register_window_menu(
    const std::shared_ptr<shell::Submenu>& submenu) {
    window_menu = submenu;
    return {};
}

Result<void> HeadlessMenuHost::register_help_menu(const std::shared_ptr<shell::Submenu>& submenu) {
    help_menu = submenu;
    return {};
}

void HeadlessMenuHost::popup(std::shared_ptr<shell::MenuContainer> menu,
                             const std::string& window_label,
                             std::optional<shell::LogicalPosition> at,
                             std::function<void()> on_closed) {
    popups.push_back({std::move(menu), window_label, at, std::move(on_closed)});
}

void HeadlessMenuHost::activate(shell::MenuObject& item) {
    if (item.kind() == shell::MenuKind::Predefined || item.is_container()) return;
    report_activation(item);
}

void HeadlessMenuHost::close_popup(size_t index) {
    // Closed popups stay in the list, so indexes remain stable and a second close calls nothing.
    if (index >= popups.size()) return;
    // Taken out first: the callback may show another popup, which grows the list.
    auto on_closed = std::exchange(popups[index].on_closed, nullptr);
    if (on_closed) on_closed();
}

}  // namespace orvelin::menus
