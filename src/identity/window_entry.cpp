/*
 * Converts a JSON window entry into a typed record, and supplies the program's built-in main
 * window. A constant table ties each configuration key to a function that reads one type of value
 * and stores it in one member. The entry reader looks up each key of the object in a map of
 * accepted spellings, which gives a table index; that index both reveals a key given in two
 * spellings and selects the function to call. Members whose keys are absent keep their
 * initialisers, and the first error ends the read without returning a partial entry.
 */
#include "identity/window_entry.h"

#include <limits>
#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/url.h"

namespace orvelin::identity {

namespace {

using nlohmann::json;

Error type_error(std::string_view key, std::string_view expected) {
    return make_error("invalid window entry key \"" + std::string(key) + "\": expected " + std::string(expected));
}

// "minWidth" -> "min-width"; a one-word key stays as it is.
std::string camel_to_kebab(std::string_view camel) {
    std::string kebab;
    for (char c : camel) {
        // Each capital gets its own hyphen, so a run of capitals would be split letter by letter.
        // The keys in the table have no such run: "proxyUrl" becomes "proxy-url".
        if (c >= 'A' && c <= 'Z') {
            kebab += '-';
            kebab += ascii_lower(c);
        } else {
            kebab += c;
        }
    }
    return kebab;
}

// Value readers: one per configuration type.

Result<bool> read_bool(std::string_view key, const json& v) {
    if (!v.is_boolean()) return type_error(key, "a boolean");
    return v.get<bool>();
}

Result<double> read_number(std::string_view key, const json& v) {
    // Integers count as well as fractions, so 800 and 800.5 both read as doubles.
    if (!v.is_number()) return type_error(key, "a number");
    return v.get<double>();
}

Result<std::string> read_text(std::string_view key, const json& v) {
    if (!v.is_string()) return type_error(key, "a string");
    return v.get<std::string>();
}

Result<std::filesystem::path> read_path(std::string_view key, const json& v) {
    if (!v.is_string()) return type_error(key, "a path string");
    return std::filesystem::path(v.get<std::string>());
}

// Refuses a value outside the range of Unsigned instead of letting the cast wrap: for uint8_t, 255
// is read, while 256 and -1 are errors. A number written as 16.0 is a floating-point value to the
// JSON library and is refused too. The caller passes the expected text, so a number nested in a
// larger value is reported in terms of that whole value.
template <typename Unsigned>
Result<Unsigned> read_unsigned(std::string_view key, const json& v, std::string_view expected) {
    // Parsed JSON text holds non-negative integers as unsigned, values built
    // in code as signed; both count.
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto n = v.get<uint64_t>();
            if (n <= std::numeric_limits<Unsigned>::max()) return Unsigned(n);
        } else {
            auto n = v.get<int64_t>();
            // The sign is tested before the cast, which would turn -1 into the largest uint64_t.
            if (n >= 0 && uint64_t(n) <= std::numeric_limits<Unsigned>::max()) return Unsigned(n);
        }
    }
    return type_error(key, expected);
}

Result<WebviewUrl> read_webview_url(std::string_view key, const json& v) {
    if (!v.is_string()) return type_error(key, "a URL or an application path");
    std::string text = v.get<std::string>();
    // Text that does not parse as a URL is no error here; it becomes an application path. The
    // parse result only picks the alternative, and the string that is stored is the input itself.
    auto parsed = parse_url(text);
    if (!parsed) return WebviewUrl(AppPath{std::move(text)});
    if (parsed->scheme == "http" || parsed->scheme == "https") return WebviewUrl(ExternalUrl{std::move(text)});
    return WebviewUrl(CustomSchemeUrl{std::move(text)});
}

Result<std::string> read_url_text(std::string_view key, const json& v) {
    if (!v.is_string()) return type_error(key, "a URL");
    std::string text = v.get<std::string>();
    // Here, unlike for the web view's URL, text that does not parse is an error. The parsed form
    // is dropped and the original text returned.
    if (!parse_url(text)) return type_error(key, "a URL");
    return text;
}

Result<PreventOverflow> read_prevent_overflow(std::string_view key, const json& v) {
    constexpr std::string_view expected = "a boolean or a margin { width, height }";
    // An explicit false is stored as a value, which keeps it distinct from the unset state that
    // null gives.
    if (v.is_boolean()) return PreventOverflow(v.get<bool>());
    if (!v.is_object() || !v.contains("width") || !v.contains("height")) return type_error(key, expected);
    ORVELIN_TRY(uint32_t width, read_unsigned<uint32_t>(key, v.at("width"), expected));
    ORVELIN_TRY(uint32_t height, read_unsigned<uint32_t>(key, v.at("height"), expected));
    return PreventOverflow(OverflowMargin{width, height});
}

Result<LogicalPosition> read_position(std::string_view key, const json& v) {
    constexpr std::string_view expected = "a position { x, y }";
    // The order matters: at() throws on a missing member or a value that is not an object, so the
    // earlier tests must have passed before it runs.
    if (!v.is_object() || !v.contains("x") || !v.contains("y") || !v.at("x").is_number() ||
        !v.at("y").is_number())
        return type_error(key, expected);
    return LogicalPosition{v.at("x").get<double>(), v.at("y").get<double>()};
}

// Returns -1 for a character that is not a hex digit, so callers must rule that out before using
// the result in arithmetic.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A colour is "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", an array of three or
// four bytes, or { red, green, blue, alpha? }.
Result<Color> read_color(std::string_view key, const json& v) {
    constexpr std::string_view expected = "a colour (\"#rrggbb[aa]\", [r, g, b, a?] or { red, green, blue, alpha? })";
    // Alpha starts opaque, so the forms that leave it out keep 255.
    uint8_t channels[4] = {0, 0, 0, 255};
    if (v.is_string()) {
        std::string_view text = v.get_ref<const std::string&>();
        if (text.empty() || text[0] != '#') return type_error(key, expected);
        text.remove_prefix(1);
        // The whole text is checked before any of it is converted, so the sums below never meet a
        // -1.
        for (char c : text)
            if (hex_value(c) < 0) return type_error(key, expected);
        if (text.size() == 3 || text.size() == 4) {
            // A single digit stands for both halves of its byte: n * 17 equals n * 16 + n, so "f"
            // gives 255 and "8" gives 136, the same as "ff" and "88".
            for (size_t i = 0; i < text.size(); ++i) channels[i] = uint8_t(hex_value(text[i]) * 17);
        } else if (text.size() == 6 || text.size() == 8) {
            // Two digits make one channel: "#ff8000" gives 15 * 16 + 15 = 255, 8 * 16 + 0 = 128
            // and 0, with alpha left at 255.
            for (size_t i = 0; i < text.size() / 2; ++i)
                channels[i] = uint8_t(hex_value(text[2 * i]) * 16 + hex_value(text[2 * i + 1]));
        } else {
            return type_error(key, expected);
        }
    } else if (v.is_array()) {
        if (v.size() != 3 && v.size() != 4) return type_error(key, expected);
        for (size_t i = 0; i < v.size(); ++i) {
            ORVELIN_TRY(channels[i], read_unsigned<uint8_t>(key, v[i], expected));
        }
    } else if (v.is_object()) {
        static constexpr std::string_view kNames[4] = {"red", "green", "blue", "alpha"};
        for (size_t i = 0; i < 4; ++i) {
            auto it = v.find(std::string(kNames[i]));
            if (it == v.end()) {
                // Only alpha, the last name, may be missing. An alpha that is present but null
                // still goes to read_unsigned and is an error.
                if (i < 3) return type_error(key, expected);
                continue;
            }
            ORVELIN_TRY(channels[i], read_unsigned<uint8_t>(key, *it, expected));
        }
    } else {
        return type_error(key, expected);
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

Result<WindowEffects> read_window_effects(std::string_view key, const json& v) {
    constexpr std::string_view expected = "window effects { effects, state?, radius?, color? }";
    if (!v.is_object()) return type_error(key, expected);
    WindowEffects effects;
    // The list itself is required but may be empty. Its names are stored as given, without a check
    // against known effects.
    if (auto it = v.find("effects"); it != v.end()) {
        if (!it->is_array()) return type_error(key, expected);
        for (const auto& e : *it) {
            if (!e.is_string()) return type_error(key, expected);
            effects.effects.push_back(e.get<std::string>());
        }
    } else {
        return type_error(key, expected);
    }
    // For the three members from here on, null and absence mean the same: the optional stays
    // unset.
    if (auto it = v.find("state"); it != v.end() && !it->is_null()) {
        if (!it->is_string()) return type_error(key, expected);
        effects.state = it->get<std::string>();
    }
    if (auto it = v.find("radius"); it != v.end() && !it->is_null()) {
        if (!it->is_number()) return type_error(key, expected);
        effects.radius = it->get<double>();
    }
    if (auto it = v.find("color"); it != v.end() && !it->is_null()) {
        // The outer key is passed on, so a bad colour is reported under the window effects key but
        // with the colour's own expected text.
        ORVELIN_TRY(effects.color, read_color(key, *it));
    }
    return effects;
}

Result<std::array<uint8_t, 16>> read_data_store_identifier(std::string_view key, const json& v) {
    constexpr std::string_view expected = "an array of 16 bytes";
    // The exact size is settled first, so the loop can index all 16 elements without a further
    // test.
    if (!v.is_array() || v.size() != 16) return type_error(key, expected);
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < 16; ++i) {
        ORVELIN_TRY(bytes[i], read_unsigned<uint8_t>(key, v[i], expected));
    }
    return bytes;
}

// Matches ASCII letters without regard to case, so "Dark" and "dark" give the same value. An
// unknown name and a value that is not a string end in the same error. N is deduced from the
// table, so a new name needs only a new row there and an updated expected text.
template <typename Enum, size_t N>
Result<Enum> read_enum(std::string_view key, const json& v,
                       const std::pair<std::string_view, Enum> (&names)[N], std::string_view expected) {
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        for (const auto& [name, value] : names)
            if (equal_ignoring_ascii_case(text, name)) return value;
    }
    return type_error(key, expected);
}

Result<Theme> read_theme(std::string_view key, const json& v) {
    static constexpr std::pair<std::string_view, Theme> kNames[] = {{"light", Theme::Light}, {"dark", Theme::Dark}};
    return read_enum(key, v, kNames, "\"light\" or \"dark\"");
}

Result<TitleBarStyle> read_title_bar_style(std::string_view key, const json& v) {
    static constexpr std::pair<std::string_view, TitleBarStyle> kNames[] = {
        {"visible", TitleBarStyle::Visible},
        {"transparent", TitleBarStyle::Transparent},
        {"overlay", TitleBarStyle::Overlay}};
    return read_enum(key, v, kNames, "\"visible\", \"transparent\" or \"overlay\"");
}

Result<BackgroundThrottling> read_background_throttling(std::string_view key, const json& v) {
    static constexpr std::pair<std::string_view, BackgroundThrottling> kNames[] = {
        {"disabled", BackgroundThrottling::Disabled},
        {"suspend", BackgroundThrottling::Suspend},
        {"throttle", BackgroundThrottling::Throttle}};
    return read_enum(key, v, kNames, "\"disabled\", \"suspend\" or \"throttle\"");
}

Result<ScrollBarStyle> read_scroll_bar_style(std::string_view key, const json& v) {
    static constexpr std::pair<std::string_view, ScrollBarStyle> kNames[] = {
        {"default", ScrollBarStyle::Default}, {"fluentOverlay", ScrollBarStyle::FluentOverlay}};
    // Kebab case applies to keys, not to values: "fluentoverlay" matches here, "fluent-overlay"
    // does not.
    return read_enum(key, v, kNames, "\"default\" or \"fluentOverlay\"");
}

// Binding of a key to a member: Set stores a value read by Read; SetOptional
// does the same for an optional member and treats null as unset.
using KeyReader = Result<void> (*)(std::string_view key, const json& v, WindowEntry& entry);

// Member and Read are template arguments, so each pairing becomes a plain function whose address
// fits KeyReader and can sit in a constant table. null gets no special treatment: it reaches Read,
// and the readers bound this way refuse it.
template <auto Member, auto Read>
Result<void> set(std::string_view key, const json& v, WindowEntry& entry) {
    ORVELIN_TRY(entry.*Member, Read(key, v));
    return {};
}

template <auto Member, auto Read>
Result<void> set_optional(std::string_view key, const json& v, WindowEntry& entry) {
    // null must be handled before Read, since the readers would report it as a wrong type.
    if (v.is_null()) {
        (entry.*Member).reset();
        return {};
    }
    ORVELIN_TRY(entry.*Member, Read(key, v));
    return {};
}

struct KeySpec {
    // The main spelling: the kebab form is derived from it, and the error for a repeated key names
    // it whichever spelling was used.
    std::string_view camel;
    KeyReader read;
};

using E = WindowEntry;

// The keys in their declared order.
constexpr KeySpec kKeys[] = {
    {"label", set<&E::label, read_text>},
    {"create", set<&E::create, read_bool>},
    {"url", set<&E::url, read_webview_url>},
    {"userAgent", set_optional<&E::user_agent, read_text>},
    {"dragDropEnabled", set<&E::drag_drop_enabled, read_bool>},
    {"center", set<&E::center, read_bool>},
    {"x", set_optional<&E::x, read_number>},
    {"y", set_optional<&E::y, read_number>},
    {"width", set<&E::width, read_number>},
    {"height", set<&E::height, read_number>},
    {"minWidth", set_optional<&E::min_width, read_number>},
    {"minHeight", set_optional<&E::min_height, read_number>},
    {"maxWidth", set_optional<&E::max_width, read_number>},
    {"maxHeight", set_optional<&E::max_height, read_number>},
    {"preventOverflow", set_optional<&E::prevent_overflow, read_prevent_overflow>},
    {"resizable", set<&E::resizable, read_bool>},
    {"maximizable", set<&E::maximizable, read_bool>},
    {"minimizable", set<&E::minimizable, read_bool>},
    {"closable", set<&E::closable, read_bool>},
    {"title", set<&E::title, read_text>},
    {"fullscreen", set<&E::fullscreen, read_bool>},
    {"focus", set<&E::focus, read_bool>},
    {"focusable", set<&E::focusable, read_bool>},
    {"transparent", set<&E::transparent, read_bool>},
    {"maximized", set<&E::maximized, read_bool>},
    {"visible", set<&E::visible, read_bool>},
    {"decorations", set<&E::decorations, read_bool>},
    {"alwaysOnBottom", set<&E::always_on_bottom, read_bool>},
    {"alwaysOnTop", set<&E::always_on_top, read_bool>},
    {"visibleOnAllWorkspaces", set<&E::visible_on_all_workspaces, read_bool>},
    {"contentProtected", set<&E::content_protected, read_bool>},
    {"skipTaskbar", set<&E::skip_taskbar, read_bool>},
    {"windowClassname", set_optional<&E::window_classname, read_text>},
    {"theme", set_optional<&E::theme, read_theme>},
    {"titleBarStyle", set<&E::title_bar_style, read_title_bar_style>},
    {"trafficLightPosition", set_optional<&E::traffic_light_position, read_position>},
    {"hiddenTitle", set<&E::hidden_title, read_bool>},
    {"acceptFirstMouse", set<&E::accept_first_mouse, read_bool>},
    {"tabbingIdentifier", set_optional<&E::tabbing_identifier, read_text>},
    {"additionalBrowserArgs", set_optional<&E::additional_browser_args, read_text>},
    {"shadow", set<&E::shadow, read_bool>},
    {"windowEffects", set_optional<&E::window_effects, read_window_effects>},
    {"incognito", set<&E::incognito, read_bool>},
    {"parent", set_optional<&E::parent, read_text>},
    {"proxyUrl", set_optional<&E::proxy_url, read_url_text>},
    {"zoomHotkeysEnabled", set<&E::zoom_hotkeys_enabled, read_bool>},
    {"browserExtensionsEnabled", set<&E::browser_extensions_enabled, read_bool>},
    {"useHttpsScheme", set<&E::use_https_scheme, read_bool>},
    {"devtools", set_optional<&E::devtools, read_bool>},
    {"backgroundColor", set_optional<&E::background_color, read_color>},
    {"backgroundThrottling", set_optional<&E::background_throttling, read_background_throttling>},
    {"javascriptDisabled", set<&E::javascript_disabled, read_bool>},
    {"allowLinkPreview", set<&E::allow_link_preview, read_bool>},
    {"disableInputAccessoryView", set<&E::disable_input_accessory_view, read_bool>},
    {"dataDirectory", set_optional<&E::data_directory, read_path>},
    {"dataStoreIdentifier", set_optional<&E::data_store_identifier, read_data_store_identifier>},
    {"scrollBarStyle", set<&E::scroll_bar_style, read_scroll_bar_style>},
    {"activityName", set_optional<&E::activity_name, read_text>},
    {"createdByActivityName", set_optional<&E::created_by_activity_name, read_text>},
    {"requestedBySceneIdentifier", set_optional<&E::requested_by_scene_identifier, read_text>},
    {"generalAutofillEnabled", set<&E::general_autofill_enabled, read_bool>},
};
// Adding or removing a row without changing the count in the header stops the build. Only the
// number is compared, not which members have a row.
static_assert(std::size(kKeys) == kWindowEntryKeyCount);

// Every accepted spelling of a key, mapped to its index in kKeys.
const std::map<std::string, size_t, std::less<>>& accepted_keys() {
    // Filled on the first call and only read afterwards; C++ runs the initialiser once even if
    // several threads arrive together.
    static const std::map<std::string, size_t, std::less<>> keys = [] {
        std::map<std::string, size_t, std::less<>> map;
        for (size_t i = 0; i < std::size(kKeys); ++i) {
            std::string camel(kKeys[i].camel);
            map.emplace(camel, i);
            // For a one-word key both spellings are equal, and emplace leaves the existing element
            // alone. "minWidth" gets two elements with the same index.
            if (camel != "windowClassname") map.emplace(camel_to_kebab(camel), i);
            if (camel == "disableInputAccessoryView") map.emplace("disable_input_accessory_view", i);
        }
        return map;
    }();
    return keys;
}

}  // namespace

Result<WindowEntry> read_window_entry(const nlohmann::json& value) {
    if (!value.is_object()) return make_error("a window entry must be a JSON object");
    const auto& keys = accepted_keys();
    WindowEntry entry;
    // One flag per table row, not per spelling: "minWidth" and "min-width" share an index, so the
    // second one met is caught.
    bool seen[std::size(kKeys)] = {};
    for (const auto& [key, item] : value.items()) {
        auto found = keys.find(key);
        if (found == keys.end()) continue;  // keys of other platforms or versions
        size_t index = found->second;
        if (seen[index])
            return make_error("window entry key \"" + std::string(kKeys[index].camel) + "\" is given twice");
        seen[index] = true;
        // Each row writes its own member, so the order of the keys does not affect the result.
        // With several bad values it only decides which error is returned.
        auto read = kKeys[index].read(key, item, entry);
        if (!read) return std::move(read).error();
    }
    return entry;
}

// Fills the entry directly, without the JSON readers, so app_url is neither parsed nor tested for
// its scheme. The caller must pass an http or https URL, as ExternalUrl requires.
WindowEntry main_window_entry(std::string app_url) {
    WindowEntry entry;
    entry.label = "main";
    entry.url = ExternalUrl{std::move(app_url)};
    entry.title = "Orvelin";
    // x and y stay unset, so the entry carries no position of its own beside the request to
    // centre.
    entry.center = true;
    entry.width = 1280;
    entry.height = 820;
    entry.min_width = 900;
    entry.min_height = 640;
    return entry;
}

}  // namespace orvelin::identity
