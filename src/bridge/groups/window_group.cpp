/*
 * Answers the page's questions about windows, monitors and the pointer, and toggles maximizing for
 * the drag-region script's group. A handler first turns the optional label into a native window
 * through the registry, and an unknown window ends the call there. Window queries then read that
 * window, while desktop queries use it only as a check and ask the platform instead. Simple
 * getters and boolean state flags are registered through shared helpers, so their lookup and
 * errors stay the same; commands with more arguments or their own failures have separate handlers.
 */
#include "bridge/groups/window_group.h"

#include <string>

#include "bridge/geometry_json.h"
#include "bridge/page_scripts.h"
#include "orvelin_bridge_embedded.h"
#include "shell/platform.h"
#include "shell/registry.h"

namespace orvelin::bridge {

namespace {

// Calls arrive on the main thread, which owns the windows, so every command
// reads the window's state at the moment of the call; nothing is cached.

// The window a call is about: the optional `label`, or the caller's own
// window when it is absent, null or empty.
Result<shell::NativeWindow*> find_window(const Call& call, const std::optional<std::string>& label) {
    // Only a missing or empty label falls back to the caller's window. A label that names no
    // window is an error, so a misspelt one never acts on the caller by accident.
    std::string_view name = label && !label->empty() ? std::string_view(*label) : call.window_label;
    auto* record = call.services.registry.window(name);
    if (!record || !record->native) return make_error("window not found");
    // The record keeps ownership and lends a raw pointer, which the handlers use within the call
    // and do not store.
    return record->native.get();
}

Result<shell::NativeWindow*> target_window(const Call& call) {
    ORVELIN_TRY(auto label, call.args().optional<std::string>("label"));
    return find_window(call, label);
}

using WindowQuery = OrderedJson (*)(shell::NativeWindow&);

// Registers a command that finds its window and then applies `query`. Since WindowQuery is a plain
// function pointer, the lambdas passed in must capture nothing; whatever they need has to come
// from the window itself.
void add_query(CommandGroup& group, std::string command, WindowQuery query) {
    group.add_sync(std::move(command), [query](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto* window, target_window(call));
        return query(*window);
    });
}

// Pairs a command name with the WindowState member it reports. The member pointer names a field
// rather than a value, so it can be fixed at compile time and applied later to the state of
// whichever window is asked about.
struct StateFlag {
    const char* command;
    bool shell::WindowState::*flag;
};

// The loop in make_window_group registers one command per row, so another boolean field of
// WindowState needs only a row here.
constexpr StateFlag kStateFlags[] = {
    {"is_fullscreen", &shell::WindowState::fullscreen},
    {"is_minimized", &shell::WindowState::minimized},
    {"is_maximized", &shell::WindowState::maximized},
    {"is_focused", &shell::WindowState::focused},
    {"is_decorated", &shell::WindowState::decorated},
    {"is_resizable", &shell::WindowState::resizable},
    {"is_maximizable", &shell::WindowState::maximizable},
    {"is_minimizable", &shell::WindowState::minimizable},
    {"is_closable", &shell::WindowState::closable},
    {"is_visible", &shell::WindowState::visible},
    {"is_enabled", &shell::WindowState::enabled},
    {"is_always_on_top", &shell::WindowState::always_on_top},
};

// Failures that the window shell reports reach the page with this prefix.
Error runtime_error(std::string_view text) { return make_error("runtime error: " + std::string(text)); }

// The label, x and y are all read before the window is looked up, so a missing coordinate is
// reported ahead of an unknown label.
Result<OrderedJson> monitor_from_point(Call& call) {
    auto args = call.args();
    ORVELIN_TRY(auto label, args.optional<std::string>("label"));
    ORVELIN_TRY(double x, args.required<double>("x"));
    ORVELIN_TRY(double y, args.required<double>("y"));
    ORVELIN_TRY(auto* window, find_window(call, label));
    (void)window;  // the label only chooses which window asks; the desktop is the same
    // The first match in the platform's order wins if several monitors contain the point.
    for (const auto& monitor : call.services.platform.available_monitors())
        if (monitor_contains_logical_point(monitor, x, y)) return monitor_json(monitor);
    // A point outside the monitors is an ordinary answer, null, unlike the missing primary monitor
    // below, which is an error.
    return OrderedJson(nullptr);
}

// Flips between maximized and restored according to the state read now. The answer is null whether
// the window changed or was left alone for not being resizable, so the page must query
// is_maximized to learn the result.
Result<OrderedJson> toggle_maximize(Call& call) {
    ORVELIN_TRY(auto* window, target_window(call));
    // A window the user may not resize must not be resized by a double click either.
    if (!window->state().resizable) return OrderedJson(nullptr);
    if (window->state().maximized)
        window->unmaximize();
    else
        window->maximize();
    return OrderedJson(nullptr);
}

}  // namespace

// Fills the script template's "os_name" value; make_window_group renders it once and hands the
// text to the group.
std::string drag_region_script(std::string_view os_name) {
    TemplateValues values;
    values.values["os_name"] = std::string(os_name);
    return render_template(scripts::kDragRegion, values);
}

std::unique_ptr<CommandGroup> make_window_group(std::string_view os_name) {
    auto group = std::make_unique<CommandGroup>("window", drag_region_script(os_name));

    // Takes no label and looks up no window, unlike the other commands of this group.
    group->add_sync("get_all_windows", [](Call& call) -> Result<OrderedJson> {
        return OrderedJson(call.services.registry.window_labels());
    });

    add_query(*group, "title", [](shell::NativeWindow& w) { return OrderedJson(w.title()); });
    add_query(*group, "scale_factor", [](shell::NativeWindow& w) { return OrderedJson(w.scale_factor()); });
    add_query(*group, "inner_position", [](shell::NativeWindow& w) { return position_json(w.inner_position()); });
    add_query(*group, "outer_position", [](shell::NativeWindow& w) { return position_json(w.outer_position()); });
    add_query(*group, "inner_size", [](shell::NativeWindow& w) { return size_json(w.inner_size()); });
    add_query(*group, "outer_size", [](shell::NativeWindow& w) { return size_json(w.outer_size()); });
    add_query(*group, "theme",
              [](shell::NativeWindow& w) { return OrderedJson(shell::theme_name(w.theme())); });
    add_query(*group, "current_monitor", [](shell::NativeWindow& w) { return monitor_json(w.current_monitor()); });

    for (const auto& entry : kStateFlags) {
        // Each handler holds its own copy of the member pointer, so one lambda body serves the
        // whole table.
        auto flag = entry.flag;
        group->add_sync(entry.command, [flag](Call& call) -> Result<OrderedJson> {
            ORVELIN_TRY(auto* window, target_window(call));
            return OrderedJson(window->state().*flag);
        });
    }

    // The desktop-wide queries still take a `label`, which must name a window.
    group->add_sync("primary_monitor", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto* window, target_window(call));
        (void)window;
        auto monitor = call.services.platform.primary_monitor();
        // The page receives "runtime error: failed to get monitor".
        if (!monitor) return runtime_error("failed to get monitor");
        return monitor_json(*monitor);
    });
    group->add_sync("available_monitors", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto* window, target_window(call));
        (void)window;
        // Starting from an explicit array makes the answer [] rather than null when the platform
        // lists no monitors.
        OrderedJson monitors = OrderedJson::array();
        for (const auto& monitor : call.services.platform.available_monitors())
            monitors.push_back(monitor_json(monitor));
        return monitors;
    });
    group->add_sync("monitor_from_point", monitor_from_point);
    group->add_sync("cursor_position", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto* window, target_window(call));
        (void)window;
        auto pointer = call.services.platform.cursor_position();
        // No pointer position is a failure here, not a null answer, so the page's call is rejected
        // with the prefixed text.
        if (!pointer) return runtime_error("failed to get cursor position");
        return pointer_json(*pointer);
    });

    group->add_sync("internal_toggle_maximize", toggle_maximize);
    return group;
}

}  // namespace orvelin::bridge
