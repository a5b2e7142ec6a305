/*
 * Builds menu objects from parsed payloads or from the options of "new", going down through
 * submenus so that one call makes a whole tree. make chooses by the payload's shape and make_new
 * by a kind, and both share the helpers for children, predefined items and icons. Handlers met on
 * the way gather in m_pending; commit opens their channels and puts them in the registry, so it
 * belongs after the objects are in place. A failing child ends the build, and its error passes up
 * through the enclosing levels.
 */
#include "menus/item_maker.h"

#include "bridge/args.h"
#include "shell/accelerator.h"
#include "menus/menu_group.h"
#include "menus/menu_state.h"

namespace orvelin::menus {

namespace {

// The return type carries no reason, so a text that yields no accelerator gives an item without
// one instead of an error.
std::optional<shell::Accelerator> accelerator_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return shell::parse_accelerator(*text);
}

}  // namespace

Result<shell::MenuObjectPtr> find_menu_object(const ResourceTable& table, ResourceId rid,
                                              shell::MenuKind kind) {
    ORVELIN_TRY(auto object, table.get_as<shell::MenuObject>(rid));
    // The lookup accepts a menu object of whatever kind, so the kind the caller named is compared
    // too. An id of a check item sent as "Submenu" is refused as an invalid id.
    if (object->kind() != kind) return make_error(invalid_resource_text(rid));
    return shell::MenuObjectPtr(std::move(object));
}

// The state and the table are kept by reference and must outlive the maker. The label is owned, as
// commit needs it later.
ItemMaker::ItemMaker(MenuState& state, const ResourceTable& table, std::string webview_label)
    : m_state(state), m_table(table), m_webview_label(std::move(webview_label)) {}

// Repeated ids are not merged: commit sets them one after the other, in the order they were added.
void ItemMaker::add_handler(std::string menu_id, bridge::ChannelRef handler) {
    m_pending.emplace_back(std::move(menu_id), handler);
}

void ItemMaker::commit() {
    for (auto& [menu_id, handler] : m_pending)
        m_state.channel_registry().set(std::move(menu_id),
                                       m_state.channels().open(handler, m_webview_label));
    // The loop has moved the ids out, so the entries must go; a second commit would otherwise open
    // the same channels again under moved-from ids.
    m_pending.clear();
}

// An absent icon is a success that holds nullopt, while an icon that is present but has no pixels,
// such as a file path, is an error.
Result<std::optional<shell::MenuIcon>> ItemMaker::icon(
    const std::optional<IconValue>& value) const {
    if (!value) return std::optional<shell::MenuIcon>{};
    ORVELIN_TRY(auto converted, to_menu_icon(*value, m_table));
    return std::optional<shell::MenuIcon>(std::move(converted));
}

Result<shell::MenuObjectPtr> ItemMaker::make_predefined(const PredefinedItemValue& item,
                                                        const std::optional<std::string>& text) {
    std::optional<shell::AboutMetadata> about;
    if (item.value.about) {
        // The metadata is a copy, because the payload is const and the converted icon still has to
        // be set in it.
        about = item.value.about->metadata;
        if (item.about_icon) {
            ORVELIN_TRY(auto pixels, to_rgba_image(*item.about_icon, m_table));
            about->icon = std::move(pixels);
        }
    }
    std::optional<std::string_view> label;
    // A view into the caller's string, which outlives the create call below. An absent text stays
    // nullopt and so remains distinct from an empty label.
    if (text) label = *text;
    return shell::MenuObjectPtr(shell::PredefinedMenuItem::create(
        item.value.kind, label, m_state.default_menu_info().app_name, std::move(about)));
}

// Makes and appends one child at a time, so the menu keeps the order of the list. After a failure
// the earlier children stay in the container and their handlers in m_pending; make and make_new
// then return the error without handing the container out, and commit must not follow.
Result<void> ItemMaker::add_children(shell::MenuContainer& container,
                                     const std::vector<ItemPayload>& items) {
    for (const auto& payload : items) {
        ORVELIN_TRY(auto child, make(payload));
        if (auto appended = container.append(std::move(child)); !appended) return appended;
    }
    return {};
}

Result<shell::MenuObjectPtr> ItemMaker::make(const ItemPayload& payload) {
    return std::visit(
        [&](const auto& p) -> Result<shell::MenuObjectPtr> {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, ItemRef>) {
                // Menu is not among the child kinds, so [7, "Menu"] is refused before the table is
                // searched. An accepted reference yields the existing object and adds no handler.
                if (!accepts(kChildKinds, p.kind))
                    return make_error(std::string(kUnexpectedKindText));
                return find_menu_object(m_table, p.rid, p.kind);
            } else if constexpr (std::is_same_v<T, PredefinedPayload>) {
                return make_predefined(p.item, p.text);
            } else if constexpr (std::is_same_v<T, CheckPayload>) {
                auto item =
                    shell::CheckMenuItem::create({.id = p.id,
                                                  .text = p.text,
                                                  .enabled = p.enabled.value_or(true),
                                                  .checked = p.checked,
                                                  .accelerator = accelerator_of(p.accelerator)});
                // The id is taken from the created item, since p.id may be absent and the registry
                // needs the id the item really has.
                if (p.handler) add_handler(item->id(), *p.handler);
                return shell::MenuObjectPtr(std::move(item));
            } else if constexpr (std::is_same_v<T, IconPayload>) {
                ORVELIN_TRY(auto converted, to_menu_icon(p.icon, m_table));
                auto item =
                    shell::IconMenuItem::create({.id = p.id,
                                                 .text = p.text,
                                                 .enabled = p.enabled.value_or(true),
                                                 .accelerator = accelerator_of(p.accelerator),
                                                 .icon = std::move(converted)});
                if (p.handler) add_handler(item->id(), *p.handler);
                return shell::MenuObjectPtr(std::move(item));
            } else if constexpr (std::is_same_v<T, SubmenuPayload>) {
                ORVELIN_TRY(auto submenu_icon, icon(p.icon));
                auto submenu = shell::Submenu::create({.id = p.id,
                                                       .text = p.text,
                                                       .enabled = p.enabled.value_or(true),
                                                       .icon = std::move(submenu_icon)});
                // add_children calls make again, so trees are built depth first: if A holds B and
                // B holds C, C is appended to B before B is appended to A.
                if (auto added = add_children(*submenu, p.items); !added) return added.error();
                return shell::MenuObjectPtr(std::move(submenu));
            } else {
                auto item = shell::MenuItem::create({.id = p.id,
                                                     .text = p.text,
                                                     .enabled = p.enabled.value_or(true),
                                                     .accelerator = accelerator_of(p.accelerator)});
                if (p.handler) add_handler(item->id(), *p.handler);
                return shell::MenuObjectPtr(std::move(item));
            }
        },
        payload.value);
}

// Members that do not apply to the kind are ignored, such as `checked` for a submenu. NewOptions
// has no handler, so a channel for the new object itself has to come through add_handler; handlers
// of children are collected by make.
Result<shell::MenuObjectPtr> ItemMaker::make_new(shell::MenuKind kind, const NewOptions& o) {
    const std::string text = o.text.value_or(std::string());
    const bool enabled = o.enabled.value_or(true);
    // A named empty list lets the reference below bind directly. With a temporary in its place,
    // the conditional would copy the caller's items.
    static const std::vector<ItemPayload> kNoItems;
    const auto& items = o.items ? *o.items : kNoItems;

    switch (kind) {
        case shell::MenuKind::Menu: {
            auto menu = shell::Menu::create(o.id);
            if (auto added = add_children(*menu, items); !added) return added.error();
            return shell::MenuObjectPtr(std::move(menu));
        }
        case shell::MenuKind::Submenu: {
            ORVELIN_TRY(auto submenu_icon, icon(o.icon));
            auto submenu = shell::Submenu::create(
                {.id = o.id, .text = text, .enabled = enabled, .icon = std::move(submenu_icon)});
            if (auto added = add_children(*submenu, items); !added) return added.error();
            return shell::MenuObjectPtr(std::move(submenu));
        }
        case shell::MenuKind::MenuItem:
            return shell::MenuObjectPtr(
                shell::MenuItem::create({.id = o.id,
                                         .text = text,
                                         .enabled = enabled,
                                         .accelerator = accelerator_of(o.accelerator)}));
        case shell::MenuKind::Predefined:
            if (!o.item)
                return make_error(
                    bridge::invalid_args_text("options", "new", "a Predefined item needs `item`"));
            // Passes o.text and not the local `text`, which would turn an absent label into an
            // empty one.
            return make_predefined(*o.item, o.text);
        case shell::MenuKind::Check:
            return shell::MenuObjectPtr(
                shell::CheckMenuItem::create({.id = o.id,
                                              .text = text,
                                              .enabled = enabled,
                                              .checked = o.checked.value_or(false),
                                              .accelerator = accelerator_of(o.accelerator)}));
        case shell::MenuKind::Icon: {
            // An icon item without `icon` gets the native User icon, whereas a submenu without one
            // stays without.
            IconValue default_icon{shell::NativeIcon::User};
            ORVELIN_TRY(auto item_icon, to_menu_icon(o.icon ? *o.icon : default_icon, m_table));
            return shell::MenuObjectPtr(
                shell::IconMenuItem::create({.id = o.id,
                                             .text = text,
                                             .enabled = enabled,
                                             .accelerator = accelerator_of(o.accelerator),
                                             .icon = std::move(item_icon)}));
        }
    }
    // The cases above all return, so this is reached for a kind value that matches none of them.
    return make_error(std::string(kUnexpectedKindText));
}

}  // namespace orvelin::menus
