#include "menus/menu_group.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/accelerator.h"
#include "menus/item_maker.h"
#include "menus/item_payload.h"
#include "menus/menu_state.h"
#include "shell/registry.h"

namespace orvelin::menus {

namespace {

using bridge::Call;
using bridge::OrderedJson;
using shell::MenuKind;

// The same text a call gets when its web view is gone before it is handled.
constexpr const char* kNoWebView = "failed to acquire webview reference";

Result<ResourceTable*> webview_resources(const Call& call) {
    auto* webview = call.services.registry.webview(call.webview_label);
    if (!webview) return make_error(kNoWebView);
    return &webview->resources;
}

// What a command names with `rid` and `kind`.
struct Target {
    ResourceId rid = 0;
    MenuKind kind = MenuKind::Menu;
};

Result<Target> read_target(const bridge::Args& args) {
    ORVELIN_TRY(auto rid, args.required<ResourceId>("rid"));
    ORVELIN_TRY(auto kind, args.required<MenuKind>("kind"));
    return Target{rid, kind};
}

// The kind is checked against the command's set before the id is looked up,
// so a kind the command never takes reads the same for every id.
Result<shell::MenuObjectPtr> resolve(const ResourceTable& table, const Target& target,
                                     KindSet accepted) {
    if (!accepts(accepted, target.kind)) return make_error(std::string(kUnexpectedKindText));
    return find_menu_object(table, target.rid, target.kind);
}

template <typename T>
Result<std::shared_ptr<T>> resolve_as(const ResourceTable& table, ResourceId rid, MenuKind kind) {
    ORVELIN_TRY(auto object, find_menu_object(table, rid, kind));
    return std::static_pointer_cast<T>(object);
}

std::shared_ptr<shell::MenuContainer> as_container(const shell::MenuObjectPtr& object) {
    return std::static_pointer_cast<shell::MenuContainer>(object);
}

// [rid, menu id]: the object is added to the table anew.
Result<OrderedJson> menu_answer(ResourceTable& table, const shell::MenuObjectPtr& object) {
    ORVELIN_TRY(auto rid, table.add(object));
    return OrderedJson::array({rid, object->id()});
}

// [rid, menu id, kind]: the object is added to the table anew.
Result<OrderedJson> item_answer(ResourceTable& table, const shell::MenuObjectPtr& object) {
    ORVELIN_TRY(auto rid, table.add(object));
    return OrderedJson::array({rid, object->id(), shell::menu_kind_name(object->kind())});
}

// The window a popup or window menu is meant for: the named one, or the
// window of the calling web view; null when no such window exists.
shell::WindowRecord* chosen_window(const Call& call, const std::optional<std::string>& window) {
    return call.services.registry.window(window ? *window : call.window_label);
}

enum class Placement { Append, Prepend, Insert };

Result<OrderedJson> place_items(MenuState& state, Call& call, Placement placement) {
    auto args = call.args();
    ORVELIN_TRY(auto target, read_target(args));
    ORVELIN_TRY(auto items, args.required<std::vector<ItemPayload>>("items"));
    uint64_t position = 0;
    if (placement == Placement::Insert) {
        ORVELIN_TRY(position, args.required<uint64_t>("position"));
    }
    ORVELIN_TRY(auto* table, webview_resources(call));
    ORVELIN_TRY(auto object, resolve(*table, target, kContainerKinds));
    auto container = as_container(object);

    // Checked once, before anything is made: every later index follows from it.
    const size_t count = container->children().size();
    if (placement == Placement::Insert && position > count)
        return make_error("menu error: position " + std::to_string(position) +
                          " is out of range (" + std::to_string(count) + " items)");

    ItemMaker maker(state, *table, call.webview_label);
    for (size_t n = 0; n < items.size(); ++n) {
        ORVELIN_TRY(auto item, maker.make(items[n]));
        Result<void> placed;
        switch (placement) {
            case Placement::Append:
                placed = container->append(std::move(item));
                break;
            case Placement::Prepend:
                placed = container->prepend(std::move(item));
                break;
            case Placement::Insert:
                placed = container->insert(std::move(item), position + n);
                break;
        }
        if (!placed) return placed.error();
        maker.commit();
    }
    return OrderedJson(nullptr);
}

}  // namespace

std::unique_ptr<bridge::CommandGroup> make_menu_group(MenuState& state) {
    auto group = std::make_unique<bridge::CommandGroup>("menu");

    group->add_sync("new", [&state](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto kind, args.required<MenuKind>("kind"));
        ORVELIN_TRY(auto options, args.optional<NewOptions>("options"));
        ORVELIN_TRY(auto handler, args.required<bridge::ChannelRef>("handler"));
        ORVELIN_TRY(auto* table, webview_resources(call));

        ItemMaker maker(state, *table, call.webview_label);
        ORVELIN_TRY(auto object, maker.make_new(kind, options.value_or(NewOptions{})));
        maker.add_handler(object->id(), handler);
        ORVELIN_TRY(auto answer, menu_answer(*table, object));
        maker.commit();
        return answer;
    });

    group->add_sync("append",
                    [&state](Call& call) { return place_items(state, call, Placement::Append); });
    group->add_sync("prepend",
                    [&state](Call& call) { return place_items(state, call, Placement::Prepend); });
    group->add_sync("insert",
                    [&state](Call& call) { return place_items(state, call, Placement::Insert); });

    group->add_sync("remove", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, read_target(args));
        ORVELIN_TRY(auto reference, args.required<ItemRef>("item"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kContainerKinds));
        if (!accepts(kChildKinds, reference.kind))
            return make_error(std::string(kUnexpectedKindText));
        ORVELIN_TRY(auto item, find_menu_object(*table, reference.rid, reference.kind));
        if (auto removed = as_container(object)->remove(*item); !removed) return removed.error();
        return OrderedJson(nullptr);
    });

    group->add_sync("remove_at", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, read_target(args));
        ORVELIN_TRY(auto position, args.required<uint64_t>("position"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kContainerKinds));
        auto container = as_container(object);
        if (position >= container->children().size()) return OrderedJson(nullptr);
        auto removed = container->remove_at(static_cast<size_t>(position));
        if (!removed) return OrderedJson(nullptr);
        return item_answer(*table, removed);
    });

    group->add_sync("items", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto target, read_target(call.args()));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kContainerKinds));
        OrderedJson answer = OrderedJson::array();
        for (const auto& child : as_container(object)->children()) {
            ORVELIN_TRY(auto entry, item_answer(*table, child));
            answer.push_back(std::move(entry));
        }
        return answer;
    });

    group->add_sync("get", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, read_target(args));
        ORVELIN_TRY(auto id, args.required<std::string>("id"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kContainerKinds));
        auto child = as_container(object)->find_child(id);
        if (!child) return OrderedJson(nullptr);
        return item_answer(*table, child);
    });

    // Answers once the menu has closed; the host calls back on the main thread.
    group->add("popup", [&state](Call& call) {
        auto run = [&]() -> Result<void> {
            auto args = call.args();
            ORVELIN_TRY(auto target, read_target(args));
            ORVELIN_TRY(auto window, args.optional<std::string>("window"));
            ORVELIN_TRY(auto at, args.optional<PopupPosition>("at"));
            ORVELIN_TRY(auto* table, webview_resources(call));
            ORVELIN_TRY(auto object, resolve(*table, target, kContainerKinds));

            auto* record = chosen_window(call, window);
            if (!record) {
                call.responder.ok(nullptr);
                return {};
            }
            std::optional<shell::LogicalPosition> logical;
            if (at) {
                if (const auto* physical = std::get_if<shell::PhysicalPosition>(&*at)) {
                    double scale = record->native ? record->native->scale_factor() : 1.0;
                    if (!(scale > 0)) scale = 1.0;
                    logical = shell::LogicalPosition{physical->x / scale, physical->y / scale};
                } else {
                    logical = std::get<shell::LogicalPosition>(*at);
                }
            }
            auto responder = std::make_shared<bridge::Responder>(std::move(call.responder));
            state.host().popup(as_container(object), record->label, logical,
                               [responder] { responder->ok(nullptr); });
            return {};
        };
        if (auto done = run(); !done) call.responder.fail(done.error().text);
    });

    group->add_sync("create_default", [&state](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto menu, shell::build_default_menu(state.default_menu_info()));
        return menu_answer(*table, menu);
    });

    group->add_sync("set_as_app_menu", [&state](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto rid, call.args().required<ResourceId>("rid"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto menu, resolve_as<shell::Menu>(*table, rid, MenuKind::Menu));
        ORVELIN_TRY(auto replaced, state.set_app_menu(std::move(menu)));
        if (!replaced) return OrderedJson(nullptr);
        return menu_answer(*table, replaced);
    });

    group->add_sync("set_as_window_menu", [&state](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto rid, args.required<ResourceId>("rid"));
        ORVELIN_TRY(auto window, args.optional<std::string>("window"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto menu, resolve_as<shell::Menu>(*table, rid, MenuKind::Menu));
        auto* record = chosen_window(call, window);
        if (!record) return OrderedJson(nullptr);
        // A window has no menu bar of its own on this desktop: the choice is
        // recorded and answered, and the bar on screen stays.
        auto previous = state.set_window_menu(record->label, std::move(menu));
        if (!previous) return OrderedJson(nullptr);
        return menu_answer(*table, previous);
    });

    group->add_sync("text", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto target, read_target(call.args()));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kChildKinds));
        return OrderedJson(object->text());
    });

    group->add_sync("set_text", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, read_target(args));
        ORVELIN_TRY(auto text, args.required<std::string>("text"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kChildKinds));
        object->set_text(text);
        return OrderedJson(nullptr);
    });

    group->add_sync("is_enabled", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto target, read_target(call.args()));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kEnableKinds));
        return OrderedJson(object->enabled());
    });

    group->add_sync("set_enabled", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, read_target(args));
        ORVELIN_TRY(auto enabled, args.required<bool>("enabled"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kEnableKinds));
        object->set_enabled(enabled);
        return OrderedJson(nullptr);
    });

    group->add_sync("set_accelerator", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, read_target(args));
        ORVELIN_TRY(auto text, args.optional<std::string>("accelerator"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kAcceleratorKinds));
        // A text that does not parse is not an error: the item has no key equivalent.
        std::optional<shell::Accelerator> accelerator;
        if (text) accelerator = shell::parse_accelerator(*text);
        std::static_pointer_cast<shell::ActionMenuItem>(object)->set_accelerator(accelerator);
        return OrderedJson(nullptr);
    });

    group->add_sync("set_icon", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, read_target(args));
        ORVELIN_TRY(auto value, args.optional<IconValue>("icon"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto object, resolve(*table, target, kIconKinds));
        std::optional<shell::MenuIcon> icon;
        if (value) {
            ORVELIN_TRY(auto converted, to_menu_icon(*value, *table));
            icon = std::move(converted);
        }
        if (object->kind() == MenuKind::Submenu)
            std::static_pointer_cast<shell::Submenu>(object)->set_icon(std::move(icon));
        else
            std::static_pointer_cast<shell::IconMenuItem>(object)->set_icon(std::move(icon));
        return OrderedJson(nullptr);
    });

    group->add_sync("is_checked", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto rid, call.args().required<ResourceId>("rid"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto item, resolve_as<shell::CheckMenuItem>(*table, rid, MenuKind::Check));
        return OrderedJson(item->checked());
    });

    group->add_sync("set_checked", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto rid, args.required<ResourceId>("rid"));
        ORVELIN_TRY(auto checked, args.required<bool>("checked"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto item, resolve_as<shell::CheckMenuItem>(*table, rid, MenuKind::Check));
        item->set_checked(checked);
        return OrderedJson(nullptr);
    });

    group->add_sync("set_as_windows_menu_for_nsapp", [&state](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto rid, call.args().required<ResourceId>("rid"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto submenu, resolve_as<shell::Submenu>(*table, rid, MenuKind::Submenu));
        if (auto registered = state.register_window_menu(std::move(submenu)); !registered)
            return registered.error();
        return OrderedJson(nullptr);
    });

    group->add_sync("set_as_help_menu_for_nsapp", [&state](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto rid, call.args().required<ResourceId>("rid"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        ORVELIN_TRY(auto submenu, resolve_as<shell::Submenu>(*table, rid, MenuKind::Submenu));
        if (auto registered = state.register_help_menu(std::move(submenu)); !registered)
            return registered.error();
        return OrderedJson(nullptr);
    });

    return group;
}

}  // namespace orvelin::menus
