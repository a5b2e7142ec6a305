/*
 * Checks how a JSON value becomes a WindowEntry and how the entry of the main window is built.
 * Tests of accepted input go through read_ok, which turns a read error into a test failure, and
 * several compare the result with a default-constructed entry, so that a change to some other
 * member shows up too. Tests of refused input call read_window_entry directly and look at the
 * error. The table from key_cases drives the check of single keys, and its length is tied to the
 * key count that the reader's header publishes.
 */
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "identity/window_entry.h"

namespace orvelin::identity {
namespace {

using nlohmann::json;

// Reads a value that is expected to be valid. A failure is recorded without stopping the test, and
// a default entry is returned so that the caller's own checks can still run. An ASSERT macro would
// not compile here, because it returns without a value.
WindowEntry read_ok(const json& value) {
    auto entry = read_window_entry(value);
    EXPECT_TRUE(entry.has_value()) << value.dump() << ": " << (entry ? "" : entry.error().text);
    return entry ? *entry : WindowEntry{};
}

TEST(WindowEntry, UnsetKeysTakeTheirDefaults) {
    WindowEntry e = read_ok(json{{"label", "only"}});
    EXPECT_EQ(e.label, "only");
    EXPECT_EQ(e.width, 800);
    EXPECT_EQ(e.height, 600);
    EXPECT_FALSE(e.center);
    EXPECT_TRUE(e.resizable);
    // Comparing with a default entry that differs only in its label covers the members not named
    // above, as far as the entry's == compares them.
    WindowEntry expected;
    expected.label = "only";
    EXPECT_EQ(e, expected);

    // The whole "default when unset" column.
    const WindowEntry d = read_ok(json::object());
    // An empty object is valid input: even the label has a default, so no key is required.
    EXPECT_EQ(d.label, "main");
    EXPECT_TRUE(d.create);
    EXPECT_FALSE(d.user_agent);
    EXPECT_TRUE(d.drag_drop_enabled);
    EXPECT_FALSE(d.x || d.y || d.min_width || d.min_height || d.max_width || d.max_height);
    EXPECT_FALSE(d.prevent_overflow);
    EXPECT_TRUE(d.resizable && d.maximizable && d.minimizable && d.closable);
    EXPECT_FALSE(d.fullscreen);
    EXPECT_TRUE(d.focus && d.focusable);
    EXPECT_FALSE(d.transparent || d.maximized);
    EXPECT_TRUE(d.visible && d.decorations);
    EXPECT_FALSE(d.always_on_bottom || d.always_on_top || d.visible_on_all_workspaces || d.content_protected ||
                 d.skip_taskbar);
    EXPECT_FALSE(d.window_classname || d.theme);
    EXPECT_EQ(d.title_bar_style, TitleBarStyle::Visible);
    EXPECT_FALSE(d.traffic_light_position);
    EXPECT_FALSE(d.hidden_title || d.accept_first_mouse);
    EXPECT_FALSE(d.tabbing_identifier || d.additional_browser_args);
    EXPECT_TRUE(d.shadow);
    EXPECT_FALSE(d.window_effects);
    EXPECT_FALSE(d.incognito);
    EXPECT_FALSE(d.parent || d.proxy_url);
    EXPECT_FALSE(d.zoom_hotkeys_enabled || d.browser_extensions_enabled || d.use_https_scheme);
    // False means "not set" here, which is not the same as a stored false. The devtools row in
    // key_cases sets false and still has to differ from a default entry, so the member must keep
    // the two apart.
    EXPECT_FALSE(d.devtools || d.background_color || d.background_throttling);
    EXPECT_FALSE(d.javascript_disabled);
    EXPECT_TRUE(d.allow_link_preview);
    EXPECT_FALSE(d.disable_input_accessory_view);
    EXPECT_FALSE(d.data_directory || d.data_store_identifier);
    EXPECT_EQ(d.scroll_bar_style, ScrollBarStyle::Default);
    EXPECT_FALSE(d.activity_name || d.created_by_activity_name || d.requested_by_scene_identifier);
    EXPECT_TRUE(d.general_autofill_enabled);
}

// Every key, with its kebab-case form (null where there is none), a value
// different from the default, and a check that the value landed in its member.
struct KeyCase {
    const char* camel;
    // Null makes the test try the camel-case form alone. It is used both for one-word keys, which
    // have nothing to hyphenate, and for windowClassname.
    const char* kebab;
    json value;
    // A std::function rather than a plain function pointer, because the dataStoreIdentifier check
    // captures the bytes it compares with.
    std::function<bool(const WindowEntry&)> landed;
};

// Builds the table anew on each call. Values have to differ from the defaults, so flags that are
// on by default are given as false and the others as true; a value equal to the default would
// prove nothing about the key being read.
std::vector<KeyCase> key_cases() {
    std::array<uint8_t, 16> id{};
    // Gives 0, 16, 32 and so on up to 15 * 16 = 240, which still fits a byte. All sixteen differ,
    // so swapped or shifted bytes would be noticed.
    for (uint8_t i = 0; i < 16; ++i) id[i] = uint8_t(i * 16);
    json id_json = json::array();
    for (auto b : id) id_json.push_back(b);
    // Numbers are given both whole and fractional (y is -20, x is 10.5) because either must be
    // read into the same kind of member. The colour "#102030" is 16, 32, 48 in decimal, with alpha
    // filled in as 255. The identifier lambda captures id by copy, since the local array is gone
    // once the table is returned.
    return {
        {"label", nullptr, "other", [](auto& e) { return e.label == "other"; }},
        {"create", nullptr, false, [](auto& e) { return !e.create; }},
        {"url", nullptr, "https://example.com/app",
         [](auto& e) { return e.url == WebviewUrl(ExternalUrl{"https://example.com/app"}); }},
        {"userAgent", "user-agent", "UA/1", [](auto& e) { return e.user_agent == "UA/1"; }},
        {"dragDropEnabled", "drag-drop-enabled", false, [](auto& e) { return !e.drag_drop_enabled; }},
        {"center", nullptr, true, [](auto& e) { return e.center; }},
        {"x", nullptr, 10.5, [](auto& e) { return e.x == 10.5; }},
        {"y", nullptr, -20, [](auto& e) { return e.y == -20.0; }},
        {"width", nullptr, 1024, [](auto& e) { return e.width == 1024; }},
        {"height", nullptr, 768.5, [](auto& e) { return e.height == 768.5; }},
        {"minWidth", "min-width", 300, [](auto& e) { return e.min_width == 300.0; }},
        {"minHeight", "min-height", 200, [](auto& e) { return e.min_height == 200.0; }},
        {"maxWidth", "max-width", 3000, [](auto& e) { return e.max_width == 3000.0; }},
        {"maxHeight", "max-height", 2000, [](auto& e) { return e.max_height == 2000.0; }},
        {"preventOverflow", "prevent-overflow", json{{"width", 10}, {"height", 20}},
         [](auto& e) { return e.prevent_overflow == PreventOverflow(OverflowMargin{10, 20}); }},
        {"resizable", nullptr, false, [](auto& e) { return !e.resizable; }},
        {"maximizable", nullptr, false, [](auto& e) { return !e.maximizable; }},
        {"minimizable", nullptr, false, [](auto& e) { return !e.minimizable; }},
        {"closable", nullptr, false, [](auto& e) { return !e.closable; }},
        {"title", nullptr, "A title", [](auto& e) { return e.title == "A title"; }},
        {"fullscreen", nullptr, true, [](auto& e) { return e.fullscreen; }},
        {"focus", nullptr, false, [](auto& e) { return !e.focus; }},
        {"focusable", nullptr, false, [](auto& e) { return !e.focusable; }},
        {"transparent", nullptr, true, [](auto& e) { return e.transparent; }},
        {"maximized", nullptr, true, [](auto& e) { return e.maximized; }},
        {"visible", nullptr, false, [](auto& e) { return !e.visible; }},
        {"decorations", nullptr, false, [](auto& e) { return !e.decorations; }},
        {"alwaysOnBottom", "always-on-bottom", true, [](auto& e) { return e.always_on_bottom; }},
        {"alwaysOnTop", "always-on-top", true, [](auto& e) { return e.always_on_top; }},
        {"visibleOnAllWorkspaces", "visible-on-all-workspaces", true,
         [](auto& e) { return e.visible_on_all_workspaces; }},
        {"contentProtected", "content-protected", true, [](auto& e) { return e.content_protected; }},
        {"skipTaskbar", "skip-taskbar", true, [](auto& e) { return e.skip_taskbar; }},
        {"windowClassname", nullptr, "cls", [](auto& e) { return e.window_classname == "cls"; }},
        {"theme", nullptr, "dark", [](auto& e) { return e.theme == Theme::Dark; }},
        {"titleBarStyle", "title-bar-style", "overlay",
         [](auto& e) { return e.title_bar_style == TitleBarStyle::Overlay; }},
        {"trafficLightPosition", "traffic-light-position", json{{"x", 1}, {"y", 2.5}},
         [](auto& e) { return e.traffic_light_position == LogicalPosition{1, 2.5}; }},
        {"hiddenTitle", "hidden-title", true, [](auto& e) { return e.hidden_title; }},
        {"acceptFirstMouse", "accept-first-mouse", true, [](auto& e) { return e.accept_first_mouse; }},
        {"tabbingIdentifier", "tabbing-identifier", "tabs", [](auto& e) { return e.tabbing_identifier == "tabs"; }},
        {"additionalBrowserArgs", "additional-browser-args", "--flag",
         [](auto& e) { return e.additional_browser_args == "--flag"; }},
        {"shadow", nullptr, false, [](auto& e) { return !e.shadow; }},
        {"windowEffects", "window-effects", json{{"effects", {"blur"}}, {"radius", 4}},
         [](auto& e) { return e.window_effects == WindowEffects{{"blur"}, std::nullopt, 4.0, std::nullopt}; }},
        {"incognito", nullptr, true, [](auto& e) { return e.incognito; }},
        {"parent", nullptr, "owner", [](auto& e) { return e.parent == "owner"; }},
        {"proxyUrl", "proxy-url", "http://127.0.0.1:3128/",
         [](auto& e) { return e.proxy_url == "http://127.0.0.1:3128/"; }},
        {"zoomHotkeysEnabled", "zoom-hotkeys-enabled", true, [](auto& e) { return e.zoom_hotkeys_enabled; }},
        {"browserExtensionsEnabled", "browser-extensions-enabled", true,
         [](auto& e) { return e.browser_extensions_enabled; }},
        {"useHttpsScheme", "use-https-scheme", true, [](auto& e) { return e.use_https_scheme; }},
        {"devtools", nullptr, false, [](auto& e) { return e.devtools == false; }},
        {"backgroundColor", "background-color", "#102030",
         [](auto& e) { return e.background_color == Color{16, 32, 48, 255}; }},
        {"backgroundThrottling", "background-throttling", "suspend",
         [](auto& e) { return e.background_throttling == BackgroundThrottling::Suspend; }},
        {"javascriptDisabled", "javascript-disabled", true, [](auto& e) { return e.javascript_disabled; }},
        {"allowLinkPreview", "allow-link-preview", false, [](auto& e) { return !e.allow_link_preview; }},
        {"disableInputAccessoryView", "disable-input-accessory-view", true,
         [](auto& e) { return e.disable_input_accessory_view; }},
        {"dataDirectory", "data-directory", "/tmp/data",
         [](auto& e) { return e.data_directory == std::filesystem::path("/tmp/data"); }},
        {"dataStoreIdentifier", "data-store-identifier", id_json,
         [id](auto& e) { return e.data_store_identifier == id; }},
        {"scrollBarStyle", "scroll-bar-style", "fluentOverlay",
         [](auto& e) { return e.scroll_bar_style == ScrollBarStyle::FluentOverlay; }},
        {"activityName", "activity-name", "act", [](auto& e) { return e.activity_name == "act"; }},
        {"createdByActivityName", "created-by-activity-name", "creator",
         [](auto& e) { return e.created_by_activity_name == "creator"; }},
        {"requestedBySceneIdentifier", "requested-by-scene-identifier", "scene",
         [](auto& e) { return e.requested_by_scene_identifier == "scene"; }},
        {"generalAutofillEnabled", "general-autofill-enabled", false,
         [](auto& e) { return !e.general_autofill_enabled; }},
    };
}

TEST(WindowEntry, EveryKeyIsReadInEachAcceptedForm) {
    const auto cases = key_cases();
    // A key added to the reader and counted there fails here until it gets a row in key_cases. The
    // assertion stops the test at once, as an incomplete table would make the rest misleading.
    ASSERT_EQ(cases.size(), kWindowEntryKeyCount);
    std::set<std::string> camels;
    for (const auto& c : cases) {
        // insert reports false in second when the name is already in the set. Without this, a row
        // listed twice could make up for a missing one and the count above would still match.
        EXPECT_TRUE(camels.insert(c.camel).second) << c.camel << " listed twice";
        std::vector<std::string> forms = {c.camel};
        if (c.kebab) forms.push_back(c.kebab);
        // Each form is read alone in a fresh object. Giving both at once would be refused as the
        // same key given twice.
        for (const auto& form : forms) {
            WindowEntry e = read_ok(json{{form, c.value}});
            EXPECT_TRUE(c.landed(e)) << form;
            // Guards the table itself: if a row's value were equal to the default, landed would
            // hold even for a key that the reader ignored.
            EXPECT_NE(e, WindowEntry{}) << form;
        }
    }
    // This key is also accepted in snake case. The table has room for two forms only, so the third
    // is checked by hand.
    EXPECT_TRUE(read_ok(json{{"disable_input_accessory_view", true}}).disable_input_accessory_view);
}

TEST(WindowEntry, UnknownKeysAndUnacceptedFormsAreIgnored) {
    // windowClassname has no kebab-case form; snake case is only for one key.
    const json ignored[] = {
        json{{"window-classname", "cls"}},
        json{{"min_width", 5}},
        json{{"MinWidth", 5}},
        json{{"somethingNew", {1, 2, 3}}},
        json{{"skip-Taskbar", true}},
    };
    // Ignoring is not an error: the read has to succeed and leave an entry equal to the default. A
    // misspelt key therefore shows only as a setting that took no effect. The names are matched
    // exactly, so a capital first letter or a mix of two forms is enough to miss.
    for (const auto& value : ignored) EXPECT_EQ(read_ok(value), WindowEntry{}) << value.dump();
}

TEST(WindowEntry, WrongTypesAreErrors) {
    // The second part of each row is the quoted key that the message must contain, in the spelling
    // the input used, so "min-width" is reported with its hyphen. Some rows sit just past a limit:
    // 4294967296 is 2^32, one more than 32 unsigned bits hold, and 256 is one more than a byte
    // holds. Others leave out a required part, such as y in trafficLightPosition or effects in
    // windowEffects. A null width is refused because width always has a value, unlike minWidth,
    // which may be unset.
    const std::pair<json, const char*> cases[] = {
        {json{{"width", "800"}}, "\"width\""},
        {json{{"width", nullptr}}, "\"width\""},
        {json{{"center", 1}}, "\"center\""},
        {json{{"label", 5}}, "\"label\""},
        {json{{"min-width", true}}, "\"min-width\""},
        {json{{"url", 7}}, "\"url\""},
        {json{{"theme", "blue"}}, "\"theme\""},
        {json{{"titleBarStyle", 3}}, "\"titleBarStyle\""},
        {json{{"preventOverflow", "yes"}}, "\"preventOverflow\""},
        {json{{"preventOverflow", {{"width", -1}, {"height", 2}}}}, "\"preventOverflow\""},
        {json{{"preventOverflow", {{"width", 4294967296ull}, {"height", 2}}}}, "\"preventOverflow\""},
        {json{{"trafficLightPosition", {{"x", 1}}}}, "\"trafficLightPosition\""},
        {json{{"backgroundColor", "#12"}}, "\"backgroundColor\""},
        {json{{"backgroundColor", "102030"}}, "\"backgroundColor\""},
        {json{{"backgroundColor", {256, 0, 0}}}, "\"backgroundColor\""},
        {json{{"dataStoreIdentifier", {1, 2, 3}}}, "\"dataStoreIdentifier\""},
        {json{{"proxyUrl", "not a url"}}, "\"proxyUrl\""},
        {json{{"scrollBarStyle", "fluent"}}, "\"scrollBarStyle\""},
        {json{{"windowEffects", {{"radius", 2}}}}, "\"windowEffects\""},
        {json{{"devtools", "yes"}}, "\"devtools\""},
    };
    for (const auto& [value, key] : cases) {
        auto entry = read_window_entry(value);
        // Has to be an ASSERT: the next line reads the error, which exists only when the read
        // failed.
        ASSERT_FALSE(entry.has_value()) << value.dump();
        EXPECT_NE(entry.error().text.find(key), std::string::npos) << entry.error().text;
    }
    // The entry itself must be an object. A bare string is not taken as a label.
    EXPECT_FALSE(read_window_entry(json::array()).has_value());
    EXPECT_FALSE(read_window_entry(json("main")).has_value());
}

TEST(WindowEntry, TheSameKeyTwiceIsAnError) {
    // A JSON object holds each exact name once, so a key can be repeated only through two of its
    // spellings. They count as one key even though the names differ, and the read fails rather
    // than letting one value win. The message gives the camel-case name.
    auto entry = read_window_entry(json{{"minWidth", 1}, {"min-width", 2}});
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(entry.error().text, "window entry key \"minWidth\" is given twice");
    // The extra snake-case spelling counts as the same key too.
    EXPECT_FALSE(read_window_entry(json{{"disableInputAccessoryView", true}, {"disable_input_accessory_view", true}})
                     .has_value());
}

TEST(WindowEntry, NullLeavesOptionalKeysUnset) {
    // Null has the same effect as leaving the key out, but only for keys that can be unset; a null
    // width is an error in WrongTypesAreErrors.
    EXPECT_EQ(read_ok(json{{"minWidth", nullptr}, {"theme", nullptr}, {"proxyUrl", nullptr}}), WindowEntry{});
}

TEST(WindowEntry, ValueForms) {
    // Short hex forms double each digit, so "#abc" becomes aa, bb, cc, and a fourth digit or pair
    // is the alpha. Three-part forms, as text, array or object, get alpha 255.
    const std::pair<json, Color> colours[] = {
        {"#abc", {0xaa, 0xbb, 0xcc, 255}}, {"#abcd", {0xaa, 0xbb, 0xcc, 0xdd}},
        {"#11223344", {0x11, 0x22, 0x33, 0x44}}, {json{1, 2, 3}, {1, 2, 3, 255}},
        {json{1, 2, 3, 4}, {1, 2, 3, 4}}, {json{{"red", 1}, {"green", 2}, {"blue", 3}}, {1, 2, 3, 255}},
    };
    for (const auto& [value, colour] : colours)
        EXPECT_EQ(read_ok(json{{"backgroundColor", value}}).background_color, colour) << value.dump();

    // The scheme decides the kind of URL: http and https give an external one, another scheme such
    // as bridge gives a custom-scheme one, and text without a scheme is a path inside the app.
    const std::pair<const char*, WebviewUrl> urls[] = {
        {"https://app.example/", ExternalUrl{"https://app.example/"}},
        {"http://127.0.0.1:8080/x", ExternalUrl{"http://127.0.0.1:8080/x"}},
        {"bridge://localhost/page", CustomSchemeUrl{"bridge://localhost/page"}},
        {"index.html", AppPath{"index.html"}},
        {"docs/page.html", AppPath{"docs/page.html"}},
    };
    for (const auto& [text, url] : urls) EXPECT_EQ(read_ok(json{{"url", text}}).url, url) << text;

    // Parsed text holds its integers as unsigned numbers, not as signed ones.
    const WindowEntry parsed = read_ok(json::parse(R"({
        "min-width": 900, "backgroundColor": [1, 2, 3], "preventOverflow": {"width": 4, "height": 5},
        "dataStoreIdentifier": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255]
    })"));
    EXPECT_EQ(parsed.min_width, 900.0);
    EXPECT_EQ(parsed.background_color, (Color{1, 2, 3, 255}));
    EXPECT_EQ(parsed.prevent_overflow, PreventOverflow(OverflowMargin{4, 5}));
    ASSERT_TRUE(parsed.data_store_identifier.has_value());
    // The last element holds 255, the largest byte, so this checks both the end of the range and
    // that the final position is filled.
    EXPECT_EQ((*parsed.data_store_identifier)[15], 255);
    // A colour part outside 0 to 255 is refused, not wrapped: cut down to a byte, 300 would pass
    // as 44.
    EXPECT_FALSE(read_window_entry(json::parse(R"({"backgroundColor": [1, 2, 300]})")).has_value());
    // A fraction is refused as well, rather than being rounded or cut to 3.
    EXPECT_FALSE(read_window_entry(json::parse(R"({"backgroundColor": [1, 2, 3.5]})")).has_value());

    // A plain true is a value of its own, distinct from a margin object with a width and a height.
    EXPECT_EQ(read_ok(json{{"preventOverflow", true}}).prevent_overflow, PreventOverflow(true));
    // The capital is accepted here, while key_cases reads "dark" in lower case.
    EXPECT_EQ(read_ok(json{{"theme", "Light"}}).theme, Theme::Light);
    EXPECT_EQ(read_ok(json{{"backgroundThrottling", "disabled"}}).background_throttling,
              BackgroundThrottling::Disabled);
}

TEST(WindowEntry, MainEntryDiffersFromDefaultsOnlyInItsKeys) {
    // The URL passed in has to come back as the entry's external URL; the other values checked
    // below are fixed by main_window_entry itself.
    const WindowEntry main = main_window_entry("https://app.example/");
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, WebviewUrl(ExternalUrl{"https://app.example/"}));
    EXPECT_EQ(main.title, "Orvelin");
    EXPECT_TRUE(main.center);
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 820);
    EXPECT_EQ(main.min_width, 900.0);
    EXPECT_EQ(main.min_height, 640.0);

    // The comparison runs in two steps. First each of the seven members must differ from its
    // default, then those seven are copied over and the entries must be equal. If an eighth member
    // were changed in main_window_entry, the last check would fail. The label is not copied
    // because "main" is the default already.
    WindowEntry expected;
    EXPECT_NE(expected.url, main.url);
    EXPECT_NE(expected.title, main.title);
    EXPECT_NE(expected.center, main.center);
    EXPECT_NE(expected.width, main.width);
    EXPECT_NE(expected.height, main.height);
    EXPECT_NE(expected.min_width, main.min_width);
    EXPECT_NE(expected.min_height, main.min_height);
    expected.url = main.url;
    expected.title = main.title;
    expected.center = main.center;
    expected.width = main.width;
    expected.height = main.height;
    expected.min_width = main.min_width;
    expected.min_height = main.min_height;
    EXPECT_EQ(main, expected);
}

}  // namespace
}  // namespace orvelin::identity
