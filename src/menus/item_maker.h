#pragma once

// Turns item payloads and the options of "new" into menu objects for one
// call. Channels named by `handler` members are registered only once the
// call has placed the objects (commit), so a call that fails leaves no
// registry entry behind for objects that were never handed out.

#include <string>
#include <utility>
#include <vector>

#include "base/resource_table.h"
#include "base/result.h"
#include "menus/item_payload.h"
#include "shell/menu_model.h"

namespace orvelin::menus {

class MenuState;

// Kinds as a set, for the checks of what a command or a reference accepts.
using KindSet = unsigned;
constexpr KindSet kind_bit(shell::MenuKind kind) { return 1u << static_cast<unsigned>(kind); }
// Menu and Submenu: what holds children.
inline constexpr KindSet kContainerKinds =
    kind_bit(shell::MenuKind::Menu) | kind_bit(shell::MenuKind::Submenu);
// Everything that can be a child.
inline constexpr KindSet kChildKinds =
    kind_bit(shell::MenuKind::MenuItem) | kind_bit(shell::MenuKind::Predefined) |
    kind_bit(shell::MenuKind::Submenu) | kind_bit(shell::MenuKind::Check) |
    kind_bit(shell::MenuKind::Icon);
// What can be disabled.
inline constexpr KindSet kEnableKinds =
    kind_bit(shell::MenuKind::MenuItem) | kind_bit(shell::MenuKind::Submenu) |
    kind_bit(shell::MenuKind::Check) | kind_bit(shell::MenuKind::Icon);
// What carries a changeable accelerator.
inline constexpr KindSet kAcceleratorKinds = kind_bit(shell::MenuKind::MenuItem) |
                                             kind_bit(shell::MenuKind::Check) |
                                             kind_bit(shell::MenuKind::Icon);
// What carries a changeable icon.
inline constexpr KindSet kIconKinds =
    kind_bit(shell::MenuKind::Submenu) | kind_bit(shell::MenuKind::Icon);

constexpr bool accepts(KindSet set, shell::MenuKind kind) { return (set & kind_bit(kind)) != 0; }

// The object `rid` names in the table if it is of exactly that kind; else the invalid-id text.
Result<shell::MenuObjectPtr> find_menu_object(const ResourceTable& table, ResourceId rid,
                                              shell::MenuKind kind);

class ItemMaker {
public:
    // `table` is the calling web view's: item references and image resources
    // are looked up there; channels are bound to `webview_label`.
    ItemMaker(MenuState& state, const ResourceTable& table, std::string webview_label);

    Result<shell::MenuObjectPtr> make(const ItemPayload& payload);

    // The object of "new" for a kind, with its children. "Predefined" needs `item`.
    Result<shell::MenuObjectPtr> make_new(shell::MenuKind kind, const NewOptions& options);

    // Registers a channel for a menu id at the next commit.
    void add_handler(std::string menu_id, bridge::ChannelRef handler);
    // Registers every channel collected since the last commit.
    void commit();

private:
    Result<shell::MenuObjectPtr> make_predefined(const PredefinedItemValue& item,
                                                 const std::optional<std::string>& text);
    Result<void> add_children(shell::MenuContainer& container,
                              const std::vector<ItemPayload>& items);
    Result<std::optional<shell::MenuIcon>> icon(const std::optional<IconValue>& value) const;

    MenuState& m_state;
    const ResourceTable& m_table;
    std::string m_webview_label;
    std::vector<std::pair<std::string, bridge::ChannelRef>> m_pending;
};

}  // namespace orvelin::menus
