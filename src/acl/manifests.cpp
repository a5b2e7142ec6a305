/*
 * Builds the permission table from fixed lists of command names. compiled_manifests() walks
 * kGroups and turns each command into an allow and a deny permission, whose identifiers
 * kebab_case() helps to form, while default_set() copies the hand-written default lists. Those
 * lists are not checked here: an entry that names no permission surfaces only when resolve()
 * expands it and fails with "unknown permission". The umbrella manifest leads to the groups
 * through qualified names. Nothing is cached, so each call returns a fresh table that the caller
 * owns.
 */
#include "acl/manifests.h"

#include <nlohmann/json.hpp>
#include <span>

namespace orvelin::acl {
namespace {

using Names = std::span<const std::string_view>;

// The commands of each group, and the "allow-" permissions of its default set
// in the order the set lists them.

// clang-format off

constexpr std::string_view kAppCommands[] = {
    "app_hide", "app_show", "bridge_version", "bundle_type", "default_window_icon",
    "fetch_data_store_identifiers", "identifier", "name", "register_listener",
    "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
    "supports_multiple_windows", "version",
};
// Only 8 of the 15 commands are in the default set. The others, such as app_hide and
// set_app_theme, still get their permissions, but a capability has to name them, as in
// "core:app:allow-app-hide".
constexpr std::string_view kAppDefaults[] = {
    "allow-version", "allow-name", "allow-bridge-version", "allow-identifier",
    "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
    "allow-supports-multiple-windows",
};

constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kEventDefaults[] = {
    "allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to",
};

constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kImageDefaults[] = {
    "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size",
};

constexpr std::string_view kMenuCommands[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
    "set_checked", "set_enabled", "set_icon", "set_text", "text",
};
constexpr std::string_view kMenuDefaults[] = {
    "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
    "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
    "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
    "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked", "allow-set-checked", "allow-set-icon",
};

constexpr std::string_view kPathCommands[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
    "resolve_directory",
};
constexpr std::string_view kPathDefaults[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute",
};

constexpr std::string_view kResourcesCommands[] = {"close"};
constexpr std::string_view kResourcesDefaults[] = {"allow-close"};

constexpr std::string_view kTrayCommands[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
    "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
};
constexpr std::string_view kTrayDefaults[] = {
    "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
    "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

constexpr std::string_view kWebviewCommands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
    "webview_position", "webview_show", "webview_size",
};
// Only 4 of the 18 commands are listed. Commands such as create_webview, webview_close and
// set_webview_size are left out, so the default set does not grant them.
constexpr std::string_view kWebviewDefaults[] = {
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
    "allow-internal-toggle-devtools",
};

constexpr std::string_view kWindowCommands[] = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
    "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
    "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
    "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom",
    "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
    "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
    "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
    "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
    "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
    "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize",
};
// Commands such as set_title, close and create are not here, so "core:default" lets a page call
// title but not set_title.
constexpr std::string_view kWindowDefaults[] = {
    "allow-get-all-windows", "allow-scale-factor", "allow-inner-position",
    "allow-outer-position", "allow-inner-size", "allow-outer-size", "allow-is-fullscreen",
    "allow-is-minimized", "allow-is-maximized", "allow-is-focused", "allow-is-decorated",
    "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable",
    "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor",
    "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
    "allow-scene-identifier", "allow-internal-toggle-maximize",
};

// The umbrella set names every group's default set, qualified.
constexpr std::string_view kCoreDefaults[] = {
    "core:path:default", "core:event:default", "core:window:default",
    "core:webview:default", "core:app:default", "core:image:default",
    "core:resources:default", "core:menu:default", "core:tray:default",
};

// clang-format on

struct GroupData {
    std::string_view group;
    Names commands;
    Names defaults;
};

// A new group takes three steps: its two arrays, a row here and its default set in kCoreDefaults.
// Without the last, "core:default" does not reach the group; with a name there but no row here,
// resolve() fails with "unknown permission manifest". Row order does not matter, because the
// result is a sorted map.
constexpr GroupData kGroups[] = {
    {"app", kAppCommands, kAppDefaults},
    {"event", kEventCommands, kEventDefaults},
    {"image", kImageCommands, kImageDefaults},
    {"menu", kMenuCommands, kMenuDefaults},
    {"path", kPathCommands, kPathDefaults},
    {"resources", kResourcesCommands, kResourcesDefaults},
    {"tray", kTrayCommands, kTrayDefaults},
    {"webview", kWebviewCommands, kWebviewDefaults},
    {"window", kWindowCommands, kWindowDefaults},
};

PermissionSet default_set(Names members) {
    // The vector's range constructor makes an owned string from each view, so the set does not
    // depend on the arrays. The order of the list is kept.
    return PermissionSet{std::string(kDefaultSetId), "", {members.begin(), members.end()}};
}

}  // namespace

// Only underscores change, so "set_icon_as_template" becomes "set-icon-as-template" and an empty
// name stays empty. The default lists spell out the same form by hand and have to agree with it
// letter for letter.
std::string kebab_case(std::string_view command) {
    std::string out(command);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

ManifestTable compiled_manifests() {
    ManifestTable table;
    // This manifest gets no permissions of its own. The members of its set all contain ":", so the
    // resolver leaves "core" and looks each one up in its group's manifest.
    table["core"].default_set = default_set(kCoreDefaults);
    for (const GroupData& group : kGroups) {
        Manifest& manifest = table["core:" + std::string(group.group)];
        manifest.default_set = default_set(group.defaults);
        for (std::string_view command : group.commands) {
            Permission allow;
            allow.identifier = "allow-" + kebab_case(command);
            // The command keeps its underscores, because command_key() builds the call key from
            // it: "inner_size" of "core:window" gives "plugin:window|inner_size", while only the
            // identifier reads "allow-inner-size".
            allow.allowed_commands.emplace_back(command);
            Permission deny;
            deny.identifier = "deny-" + kebab_case(command);
            deny.denied_commands.emplace_back(command);
            // The identifier serves as the key and is also inside the moved object. That works
            // because std::move only casts and a pair builds its first member before its second,
            // so the key is copied before the permission is emptied. A repeated identifier would
            // leave the first entry in place.
            manifest.permissions.emplace(allow.identifier, std::move(allow));
            manifest.permissions.emplace(deny.identifier, std::move(deny));
        }
    }
    return table;
}

}  // namespace orvelin::acl
