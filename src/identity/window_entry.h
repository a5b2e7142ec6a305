#pragma once

// One entry of the configuration's window list: everything the window shell
// needs to turn it into a native window with its web view. Members follow the
// configuration keys (camelCase there, snake_case here) in their declared
// order; the initialisers are the values an entry takes for an unset key.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace orvelin::identity {

// What the web view loads first. The text is kept exactly as configured,
// because the page is loaded exactly as given.
struct ExternalUrl {  // an http or https URL
    std::string url;
    bool operator==(const ExternalUrl&) const = default;
};
struct AppPath {  // a path under the application's own content
    std::string path;
    bool operator==(const AppPath&) const = default;
};
struct CustomSchemeUrl {  // a URL of any other scheme
    std::string url;
    bool operator==(const CustomSchemeUrl&) const = default;
};
using WebviewUrl = std::variant<ExternalUrl, AppPath, CustomSchemeUrl>;

// Keeps the window inside the display's work area, optionally leaving a margin.
struct OverflowMargin {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const OverflowMargin&) const = default;
};
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const Color&) const = default;
};

// Visual effects behind a transparent window, named as the window shell knows them.
struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
    bool operator==(const WindowEffects&) const = default;
};

struct WindowEntry {
    std::string label = "main";
    bool create = true;
    WebviewUrl url = AppPath{"index.html"};
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;  // absent: follow the system
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<LogicalPosition> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;  // a window label
    std::optional<std::string> proxy_url;  // checked to parse as a URL when read
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::filesystem::path> data_directory;
    std::optional<std::array<uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = true;

    bool operator==(const WindowEntry&) const = default;
};

// The number of configuration keys of a window entry.
inline constexpr size_t kWindowEntryKeyCount = 61;

// Reads an entry from its configuration form: a JSON object keyed by the
// camelCase names. Every key of more than one word is also accepted in
// kebab case ("min-width"), except windowClassname; disableInputAccessoryView
// is also accepted as "disable_input_accessory_view". Unknown keys are
// ignored; a key given twice (in two forms) or a value of the wrong type is an
// error. null counts as unset for the optional keys.
Result<WindowEntry> read_window_entry(const nlohmann::json& value);

// This program's one window entry: label "main", the hosted application URL,
// title "Orvelin", centred, 1280 x 820 with a minimum of 900 x 640; every
// other key at its default.
WindowEntry main_window_entry(std::string app_url);

}  // namespace orvelin::identity
