#include "menus/menu_group.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "menus/item_maker.h"
#include "menus/item_payload.h"
#include "menus/menu_state.h"
#include "shell/accelerator.h"
#include "shell/registry.h"

namespace orvelin::menus {

namespace {

using bridge::Call;
using bridge::CommandGroup;
using bridge::OrderedJson;
using shell::MenuKind;

// Every command reads all its arguments first, then takes the calling web
// view's resource table, and then looks up the objects the arguments name:
// a call with several faults is answered with the first in that order.

// The same text a call gets when its web view is gone before it is handled.
constexpr const char* kNoWebView = "failed to acquire webview reference";

Result<ResourceTable*> webview_resources(const Call& call) {
    auto* webview = call.services.registry.webview(call.webview_label);
    if (!webview) return make_error(kNoWebView);
    return &webview->resources;
}

// What a command works on: an object named by `rid` and `kind`, the kind one
// of a set; or, for a command that takes one kind only, by `rid` alone.
struct Subject {
    KindSet accepted;
    std::optional<MenuKind> implied;
};

constexpr Subject any_of(KindSet kinds) { return {kinds, std::nullopt}; }
constexpr Subject only(MenuKind kind) { return {kind_bit(kind), kind}; }

constexpr Subject kContainer = any_of(kContainerKinds);

// The object as a call names it, with the kinds its command takes.
struct Target {
    ResourceId rid = 0;
    MenuKind kind = MenuKind::Menu;
    KindSet accepted = 0;
};

Result<Target> read_target(const bridge::Args& args, Subject subject) {
    ORVELIN_TRY(auto rid, args.required<ResourceId>("rid"));
    if (subject.implied) return Target{rid, *subject.implied, subject.accepted};
    ORVELIN_TRY(auto kind, args.required<MenuKind>("kind"));
    return Target{rid, kind, subject.accepted};
}

// The kind is checked against the command's set before the id is looked up,
// so a kind the command never takes reads the same for every id.
Result<shell::MenuObjectPtr> find_target(const ResourceTable& table, const Target& target) {
    if (!accepts(target.accepted, target.kind)) return make_error(std::string(kUnexpectedKindText));
    return find_menu_object(table, target.rid, target.kind);
}

// The object a command works on, the table that new ids in its answer go
// to, and the command's one argument of its own, where it has one.
template <typename T = std::monostate>
struct Opened {
    ResourceTable* table = nullptr;
    shell::MenuObjectPtr object;
    T argument{};
};

// The steps after the command's own arguments are read.
Result<Opened<>> open_target(const Call& call, const Target& target) {
    ORVELIN_TRY(auto* table, webview_resources(call));
    ORVELIN_TRY(auto object, find_target(*table, target));
    return Opened<>{table, std::move(object)};
}

template <typename T>
constexpr bool kIsOptional = false;
template <typename T>
constexpr bool kIsOptional<std::optional<T>> = true;

// Every step, for a command whose arguments are the ones naming its object
// and at most one more, `key`: required, unless its type is optional.
template <typename T = std::monostate>
Result<Opened<T>> open_target(const Call& call, Subject subject, std::string_view key = {}) {
    auto args = call.args();
    ORVELIN_TRY(auto target, read_target(args, subject));
    T argument{};
    if constexpr (kIsOptional<T>) {
        ORVELIN_TRY(argument, args.optional<typename T::value_type>(key));
    } else if constexpr (!std::is_same_v<T, std::monostate>) {
        ORVELIN_TRY(argument, args.required<T>(key));
    }
    ORVELIN_TRY(auto opened, open_target(call, target));
    return Opened<T>{opened.table, std::move(opened.object), std::move(argument)};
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

// --- Commands that read one thing of an object ------------------------------

struct Query {
    const char* command;
    Subject subject;
    OrderedJson (*answer)(const shell::MenuObject&);
};

const Query kQueries[] = {
    {"text", any_of(kChildKinds), [](const shell::MenuObject& o) { return OrderedJson(o.text()); }},
    {"is_enabled", any_of(kEnableKinds),
     [](const shell::MenuObject& o) { return OrderedJson(o.enabled()); }},
    {"is_checked", only(MenuKind::Check),
     [](const shell::MenuObject& o) { return OrderedJson(o.checked()); }},
};

void add_query(CommandGroup& group, const Query& query) {
    group.add_sync(query.command, [query](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto opened, open_target(call, query.subject));
        return query.answer(*opened.object);
    });
}

// --- Commands that set one thing of an object from a required argument -----

template <typename T>
struct Setter {
    const char* command;
    Subject subject;
    const char* argument;
    void (*apply)(shell::MenuObject&, const T&);
};

const Setter<std::string> kSetText = {
    "set_text", any_of(kChildKinds), "text",
    [](shell::MenuObject& o, const std::string& text) { o.set_text(text); }};

const Setter<bool> kFlagSetters[] = {
    {"set_enabled", any_of(kEnableKinds), "enabled",
     [](shell::MenuObject& o, const bool& enabled) { o.set_enabled(enabled); }},
    {"set_checked", only(MenuKind::Check), "checked",
     [](shell::MenuObject& o, const bool& checked) {
         static_cast<shell::CheckMenuItem&>(o).set_checked(checked);
     }},
};

template <typename T>
void add_setter(CommandGroup& group, const Setter<T>& setter) {
    group.add_sync(setter.command, [setter](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto opened, open_target<T>(call, setter.subject, setter.argument));
        setter.apply(*opened.object, opened.argument);
        return OrderedJson(nullptr);
    });
}

// --- The other commands -------------------------------------------------------

Result<OrderedJson> new_object(MenuState& state, Call& call) {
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
}

enum class Placement { Append, Prepend, Insert };

Result<OrderedJson> place_items(MenuState& state, Call& call, Placement placement) {
    auto args = call.args();
    ORVELIN_TRY(auto target, read_target(args, kContainer));
    ORVELIN_TRY(auto items, args.required<std::vector<ItemPayload>>("items"));
    uint64_t position = 0;
    if (placement == Placement::Insert) {
        ORVELIN_TRY(position, args.required<uint64_t>("position"));
    }
    ORVELIN_TRY(auto opened, open_target(call, target));
    auto container = as_container(opened.object);

    // Checked once, before anything is made: every later index follows from it.
    const size_t count = container->children().size();
    if (placement == Placement::Insert && position > count)
        return make_error("menu error: position " + std::to_string(position) +
                          " is out of range (" + std::to_string(count) + " items)");

    ItemMaker maker(state, *opened.table, call.webview_label);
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

Result<OrderedJson> remove(Call& call) {
    ORVELIN_TRY(auto opened, open_target<ItemRef>(call, kContainer, "item"));
    const ItemRef& reference = opened.argument;
    ORVELIN_TRY(auto item,
                find_target(*opened.table, {reference.rid, reference.kind, kChildKinds}));
    if (auto removed = as_container(opened.object)->remove(*item); !removed) return removed.error();
    return OrderedJson(nullptr);
}

Result<OrderedJson> remove_at(Call& call) {
    ORVELIN_TRY(auto opened, open_target<uint64_t>(call, kContainer, "position"));
    const uint64_t position = opened.argument;
    auto container = as_container(opened.object);
    if (position >= container->children().size()) return OrderedJson(nullptr);
    auto removed = container->remove_at(static_cast<size_t>(position));
    if (!removed) return OrderedJson(nullptr);
    return item_answer(*opened.table, removed);
}

Result<OrderedJson> items(Call& call) {
    ORVELIN_TRY(auto opened, open_target(call, kContainer));
    OrderedJson answer = OrderedJson::array();
    for (const auto& child : as_container(opened.object)->children()) {
        ORVELIN_TRY(auto entry, item_answer(*opened.table, child));
        answer.push_back(std::move(entry));
    }
    return answer;
}

Result<OrderedJson> get(Call& call) {
    ORVELIN_TRY(auto opened, open_target<std::string>(call, kContainer, "id"));
    auto child = as_container(opened.object)->find_child(opened.argument);
    if (!child) return OrderedJson(nullptr);
    return item_answer(*opened.table, child);
}

// A position given in physical pixels is made logical with the window's scale.
shell::LogicalPosition logical_position(const PopupPosition& at,
                                        const shell::WindowRecord& record) {
    const auto* physical = std::get_if<shell::PhysicalPosition>(&at);
    if (!physical) return std::get<shell::LogicalPosition>(at);
    double scale = record.native ? record.native->scale_factor() : 1.0;
    if (!(scale > 0)) scale = 1.0;
    return shell::LogicalPosition{physical->x / scale, physical->y / scale};
}

// Answers once the menu has closed; the host calls back on the main thread.
// On an error nothing is shown and the caller answers it.
Result<void> popup(MenuState& state, Call& call) {
    auto args = call.args();
    ORVELIN_TRY(auto target, read_target(args, kContainer));
    ORVELIN_TRY(auto window, args.optional<std::string>("window"));
    ORVELIN_TRY(auto at, args.optional<PopupPosition>("at"));
    ORVELIN_TRY(auto opened, open_target(call, target));

    auto* record = chosen_window(call, window);
    if (!record) {
        call.responder.ok(nullptr);
        return {};
    }
    std::optional<shell::LogicalPosition> logical;
    if (at) logical = logical_position(*at, *record);
    auto responder = std::make_shared<bridge::Responder>(std::move(call.responder));
    state.host().popup(as_container(opened.object), record->label, logical,
                       [responder] { responder->ok(nullptr); });
    return {};
}

Result<OrderedJson> create_default(MenuState& state, Call& call) {
    ORVELIN_TRY(auto* table, webview_resources(call));
    ORVELIN_TRY(auto menu, shell::build_default_menu(state.default_menu_info()));
    return menu_answer(*table, menu);
}

Result<OrderedJson> set_as_app_menu(MenuState& state, Call& call) {
    ORVELIN_TRY(auto opened, open_target(call, only(MenuKind::Menu)));
    ORVELIN_TRY(auto replaced,
                state.set_app_menu(std::static_pointer_cast<shell::Menu>(opened.object)));
    if (!replaced) return OrderedJson(nullptr);
    return menu_answer(*opened.table, replaced);
}

Result<OrderedJson> set_as_window_menu(MenuState& state, Call& call) {
    ORVELIN_TRY(auto opened,
                open_target<std::optional<std::string>>(call, only(MenuKind::Menu), "window"));
    auto* record = chosen_window(call, opened.argument);
    if (!record) return OrderedJson(nullptr);
    // A window has no menu bar of its own on this desktop: the choice is
    // recorded and answered, and the bar on screen stays.
    auto previous =
        state.set_window_menu(record->label, std::static_pointer_cast<shell::Menu>(opened.object));
    if (!previous) return OrderedJson(nullptr);
    return menu_answer(*opened.table, previous);
}

// The Window and Help menus of the application.
using SubmenuRegistration = Result<void> (MenuState::*)(std::shared_ptr<shell::Submenu>);

Result<OrderedJson> register_submenu(MenuState& state, Call& call,
                                     SubmenuRegistration registration) {
    ORVELIN_TRY(auto opened, open_target(call, only(MenuKind::Submenu)));
    auto submenu = std::static_pointer_cast<shell::Submenu>(opened.object);
    if (auto registered = (state.*registration)(std::move(submenu)); !registered)
        return registered.error();
    return OrderedJson(nullptr);
}

Result<OrderedJson> set_accelerator(Call& call) {
    ORVELIN_TRY(auto opened, open_target<std::optional<std::string>>(
                                 call, any_of(kAcceleratorKinds), "accelerator"));
    // A text that does not parse is not an error: the item has no key equivalent.
    std::optional<shell::Accelerator> accelerator;
    if (const auto& text = opened.argument) accelerator = shell::parse_accelerator(*text);
    std::static_pointer_cast<shell::ActionMenuItem>(opened.object)->set_accelerator(accelerator);
    return OrderedJson(nullptr);
}

Result<OrderedJson> set_icon(Call& call) {
    ORVELIN_TRY(auto opened,
                open_target<std::optional<IconValue>>(call, any_of(kIconKinds), "icon"));
    std::optional<shell::MenuIcon> icon;
    if (const auto& value = opened.argument) {
        ORVELIN_TRY(auto converted, to_menu_icon(*value, *opened.table));
        icon = std::move(converted);
    }
    if (opened.object->kind() == MenuKind::Submenu)
        std::static_pointer_cast<shell::Submenu>(opened.object)->set_icon(std::move(icon));
    else
        std::static_pointer_cast<shell::IconMenuItem>(opened.object)->set_icon(std::move(icon));
    return OrderedJson(nullptr);
}

struct Command {
    const char* command;
    Result<OrderedJson> (*run)(Call&);
};

const Command kCommands[] = {
    {"remove", remove},
    {"remove_at", remove_at},
    {"items", items},
    {"get", get},
    {"set_accelerator", set_accelerator},
    {"set_icon", set_icon},
};

struct StateCommand {
    const char* command;
    Result<OrderedJson> (*run)(MenuState&, Call&);
};

const StateCommand kStateCommands[] = {
    {"new", new_object},
    {"append", [](MenuState& s, Call& c) { return place_items(s, c, Placement::Append); }},
    {"prepend", [](MenuState& s, Call& c) { return place_items(s, c, Placement::Prepend); }},
    {"insert", [](MenuState& s, Call& c) { return place_items(s, c, Placement::Insert); }},
    {"create_default", create_default},
    {"set_as_app_menu", set_as_app_menu},
    {"set_as_window_menu", set_as_window_menu},
    {"set_as_windows_menu_for_nsapp",
     [](MenuState& s, Call& c) {
         return register_submenu(s, c, &MenuState::register_window_menu);
     }},
    {"set_as_help_menu_for_nsapp",
     [](MenuState& s, Call& c) { return register_submenu(s, c, &MenuState::register_help_menu); }},
};

}  // namespace

std::unique_ptr<CommandGroup> make_menu_group(MenuState& state) {
    auto group = std::make_unique<CommandGroup>("menu");
    for (const auto& query : kQueries) add_query(*group, query);
    add_setter(*group, kSetText);
    for (const auto& setter : kFlagSetters) add_setter(*group, setter);
    for (const auto& [command, run] : kCommands) group->add_sync(command, run);
    for (const auto& [command, run] : kStateCommands)
        group->add_sync(command, [&state, fn = run](Call& call) { return fn(state, call); });
    group->add("popup", [&state](Call& call) {
        if (auto shown = popup(state, call); !shown) call.responder.fail(shown.error().text);
    });
    return group;
}

}  // namespace orvelin::menus
