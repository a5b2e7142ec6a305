/*
 * Records which menus the application and its windows have, and carries item choices from the host
 * back to pages. Application-wide changes go to the host first and are recorded only once it
 * accepts them, while window menus are only recorded here. In the other direction the host calls
 * in through its delegate, and the item's id picks the channel that hears of it.
 */
#include "menus/menu_state.h"

#include <utility>


namespace orvelin::menus {

MenuState::MenuState(shell::MenuHost& host, bridge::Channels& channels, shell::DefaultMenuInfo info)
    : m_host(host), m_channels(channels), m_info(std::move(info)) {
    m_host.set_delegate(this);
}

MenuState::~MenuState() {
    // A delegate set on the host since then stays in place.
    if (m_host.delegate() == this) m_host.set_delegate(nullptr);
}

Result<std::shared_ptr<shell::Menu>> MenuState::set_app_menu(std::shared_ptr<shell::Menu> menu) {
    auto registrations = shell::find_app_menu_registrations(*menu);
    if (auto installed = m_host.install_app_menu(menu, registrations); !installed)
        return installed.error();
    // A null registration keeps the submenu recorded earlier instead of clearing it.
    if (registrations.window_menu) m_window_menu = registrations.window_menu;
    if (registrations.help_menu) m_help_menu = registrations.help_menu;
    return std::exchange(m_app_menu, std::move(menu));
}

void MenuState::on_window_created(const std::string& window_label) {
    // A copy of the pointer: installing another application menu later leaves this entry as it is.
    m_window_menus.insert_or_assign(window_label, m_app_menu);
}

void MenuState::on_window_destroyed(const std::string& window_label) {
    if (auto it = m_window_menus.find(window_label); it != m_window_menus.end())
        m_window_menus.erase(it);
}

std::shared_ptr<shell::Menu> MenuState::window_menu(std::string_view window_label) const {
    auto it = m_window_menus.find(window_label);
    return it == m_window_menus.end() ? nullptr : it->second;
}

std::shared_ptr<shell::Menu> MenuState::set_window_menu(const std::string& window_label,
                                                        std::shared_ptr<shell::Menu> menu) {
    // A label without an entry gets one here holding null, so the answer is then null too.
    auto& slot = m_window_menus[window_label];
    return std::exchange(slot, std::move(menu));
}

Result<void> MenuState::register_window_menu(std::shared_ptr<shell::Submenu> submenu) {
    // The host gets a copy of the pointer, as the original moves into the member after it accepts.
    if (auto registered = m_host.register_window_menu(submenu); !registered) return registered;
    m_window_menu = std::move(submenu);
    return {};
}

Result<void> MenuState::register_help_menu(std::shared_ptr<shell::Submenu> submenu) {
    if (auto registered = m_host.register_help_menu(submenu); !registered) return registered;
    m_help_menu = std::move(submenu);
    return {};
}

void MenuState::on_menu_item_activated(shell::MenuObject& item) {
    switch (item.kind()) {
        case shell::MenuKind::Check: {
            auto& check = static_cast<shell::CheckMenuItem&>(item);
            // Flipped before the send, so a page that asks on hearing the id finds the new state:
            // false has become true.
            check.set_checked(!check.checked());
            break;
        }
        case shell::MenuKind::MenuItem:
        case shell::MenuKind::Icon:
            break;
        default:
            // Containers are not chosen, and predefined items perform an action instead.
            return;
    }
    if (auto channel = m_channel_registry.find(item.id()))
        (void)channel->send(bridge::OrderedJson(item.id()));
}

Result<void> install_default_menu(MenuState& state) {
    ORVELIN_TRY(auto menu, shell::build_default_menu(state.default_menu_info()));
    ORVELIN_TRY(auto replaced, state.set_app_menu(std::move(menu)));
    (void)replaced;
    return {};
}

}  // namespace orvelin::menus
