/*
 * Exercises the window commands, mostly through the whole bridge and, where the caller must be
 * another window, straight through the group's handler. Each test prepares the state of the
 * headless platform or window, sends a command and compares the JSON reply; an error reply carries
 * its text in the value. Windows added by a test are created on the same platform and entered in
 * the same registry as the main one, so labels resolve across all of them. The last test checks
 * only the script text and needs no application.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/geometry_json.h"
#include "bridge/groups/webview_group.h"
#include "bridge/groups/window_group.h"
#include "shell/registry.h"
#include "unit/bridge/app_fixture.h"
#include "unit/bridge/group_fixture.h"

namespace orvelin::bridge {
namespace {

using testing::AppFixture;
using testing::Reply;

// A window delegate for windows that the tests add beside the main one.
class QuietDelegate final : public shell::WindowDelegate {
public:
    bool on_close_requested() override { return false; }
    void on_window_event(const shell::WindowEvent&) override {}
    void on_scheme_request(shell::SchemeRequest, std::unique_ptr<shell::SchemeResponder>) override {}
    void on_script_message(std::string, std::string) override {}
    bool wants_scheme_body(const shell::SchemeRequest&) override { return true; }
    void on_call_message(shell::CallMessage, std::unique_ptr<shell::MessageReplier>) override {}
    void on_call_batch(std::vector<shell::CallMessage>, std::unique_ptr<shell::MessageReplier>) override {}
};

// Builds a monitor whose work area leaves out a strip 50 physical pixels high at the top, so it
// differs from the full bounds in both position and size. A monitor at (3840, 0) measuring 2560 by
// 1440 gets a work area at (3840, 50) measuring 2560 by 1390.
shell::Monitor make_monitor(std::string name, shell::PhysicalPosition position, shell::PhysicalSize size,
                            double scale) {
    shell::Monitor monitor;
    monitor.name = std::move(name);
    monitor.position = position;
    monitor.size = size;
    monitor.work_area = {{position.x, position.y + 50}, {size.width, size.height - 50}};
    monitor.scale_factor = scale;
    return monitor;
}

// The application with its main window: calls go through its bridge, and so
// through authorisation, as the page's do.
class WindowGroupTest : public ::testing::Test {
protected:
    // A call from the main web view, through the whole dispatcher.
    Reply call(const std::string& key, Json payload = Json::object()) {
        return m_app.reply(key, std::move(payload));
    }

    // A call straight to the group's handler, as if made by `caller_window`'s
    // web view (which the permission tables would refuse for other windows).
    Reply call_from(const std::string& caller_window, std::string_view command,
                    Json payload = Json::object()) {
        // The same label is passed twice, because add_window() registers a window and its web view
        // under one label.
        const CommandGroup& group = *m_app.app->bridge().group("window");
        return Reply::of(testing::run_command(group, command, std::move(payload), m_app.app->services(),
                                              caller_window, caller_window));
    }

    // Creates a native window, hands it to the registry and registers its web view under the same
    // label. The reference returned is the platform's view of the window, for tests that want to
    // change its state.
    headless::HeadlessWindow& add_window(const std::string& label, const std::string& title) {
        shell::WindowAttributes attributes;
        attributes.label = label;
        attributes.title = title;
        attributes.inner_size = {400, 300};
        auto native = m_app.platform.create_window(attributes, m_delegate);
        EXPECT_TRUE(native.has_value());
        // Ownership moves into the registry's record here, so native must not be used afterwards;
        // the web view pointer below is taken through the record for that reason.
        auto& record = m_app.app->registry().add_window(label, std::move(*native));
        m_app.app->registry().add_webview(label, label, &record.native->webview());
        return *m_app.platform.windows.back();
    }

    headless::HeadlessWindow& window() { return m_app.window(); }

    // Declared before m_app and therefore destroyed after it: the windows made by add_window() are
    // created with a reference to this delegate.
    QuietDelegate m_delegate;
    AppFixture m_app;
};

TEST_F(WindowGroupTest, LabelSelectsTheWindowAndDefaultsToTheCallersOwn) {
    // The second window has its own title, so the title in a reply tells which window answered.
    add_window("second", "Second");
    const std::vector<std::pair<Json, Reply>> cases = {
        {Json::object(), {false, "Orvelin"}},
        {{{"label", nullptr}}, {false, "Orvelin"}},
        {{{"label", ""}}, {false, "Orvelin"}},
        {{{"label", "main"}}, {false, "Orvelin"}},
        {{{"label", "second"}}, {false, "Second"}},
        {{{"label", "missing"}}, {true, "window not found"}},
        {{{"label", 5}},
         {true, "invalid args `label` for command `title`: invalid type: integer `5`, expected a string"}},
    };
    for (const auto& [payload, expected] : cases) {
        auto reply = call("plugin:window|title", payload);
        EXPECT_EQ(reply.error, expected.error) << payload;
        EXPECT_EQ(reply.value, expected.value) << payload;
    }

    // A page in another window gets its own window by default, and may name the main one.
    EXPECT_EQ(call_from("second", "title").value, "Second");
    EXPECT_EQ(call_from("second", "title", {{"label", ""}}).value, "Second");
    EXPECT_EQ(call_from("second", "title", {{"label", "main"}}).value, "Orvelin");

    // A caller whose window has gone has no window to default to.
    m_app.app->registry().remove_window("second");
    auto orphan = call_from("second", "title");
    EXPECT_TRUE(orphan.error);
    EXPECT_EQ(orphan.value, "window not found");
}

TEST_F(WindowGroupTest, EveryQueryRejectsAnUnknownLabel) {
    // Even commands whose answer does not depend on one window, such as available_monitors and
    // cursor_position, must resolve the label first. monitor_from_point is left out because it
    // also needs coordinates; its own test covers the unknown label.
    for (const char* command :
         {"title", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
          "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
          "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top",
          "theme", "current_monitor", "primary_monitor", "available_monitors", "cursor_position",
          "internal_toggle_maximize"}) {
        auto reply = call(std::string("plugin:window|") + command, {{"label", "nope"}});
        EXPECT_TRUE(reply.error) << command;
        EXPECT_EQ(reply.value, "window not found") << command;
    }
}

TEST_F(WindowGroupTest, SimpleQueriesAnswerInTheirShapes) {
    // The two positions differ in both coordinates, so a command that returned the wrong one would
    // show up, and the negative y values would expose a conversion to unsigned.
    window().inner_pos = {10, -20};
    window().outer_pos = {5, -50};
    window().current_theme = shell::Theme::Dark;
    const std::vector<std::pair<std::string, Json>> cases = {
        {"title", "Orvelin"},
        {"scale_factor", 1.0},
        {"inner_position", {{"x", 10}, {"y", -20}}},
        {"outer_position", {{"x", 5}, {"y", -50}}},
        {"inner_size", {{"width", 1280}, {"height", 820}}},
        {"outer_size", {{"width", 1280}, {"height", 820}}},
        {"theme", "dark"},
        {"get_all_windows", {"main"}},
    };
    for (const auto& [command, expected] : cases) {
        auto reply = call("plugin:window|" + command);
        EXPECT_FALSE(reply.error) << command << ": " << reply.value;
        EXPECT_EQ(reply.value, expected) << command;
    }
    // Changed after the first answer, which shows that the theme is read again for each call.
    window().current_theme = shell::Theme::Light;
    EXPECT_EQ(call("plugin:window|theme").value, "light");
}

TEST_F(WindowGroupTest, StateQueriesReadEachFlagLive) {
    // Pairs each command with a pointer to the member it should report, so that one loop can set
    // and check them all.
    const std::vector<std::pair<std::string, bool shell::WindowState::*>> flags = {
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
    // Each flag alone set, then alone cleared, so that a query reading the
    // wrong flag shows up.
    for (bool value : {true, false}) {
        for (const auto& [command, member] : flags) {
            shell::WindowState state;
            // Every listed flag first gets the opposite value, then only the one under test gets
            // the wanted value. For is_focused in the first round, focused is true and the other
            // eleven are false. The state is replaced as a whole, so nothing carries over from the
            // previous command.
            for (const auto& [other, other_member] : flags) state.*other_member = !value;
            state.*member = value;
            window().window_state = state;
            auto reply = call("plugin:window|" + command);
            EXPECT_FALSE(reply.error) << command;
            EXPECT_EQ(reply.value, value) << command;
        }
    }
}

TEST_F(WindowGroupTest, MonitorsAnswerInTheMonitorShape) {
    auto left = make_monitor("Monitor #0", {0, 0}, {1920, 1080}, 1);
    auto right = make_monitor("DELL U2720Q", {3840, 0}, {2560, 1440}, 2);
    // The window sits on the second monitor while the first in the list is expected as primary, so
    // the two commands cannot be confused with each other.
    m_app.platform.monitors = {left, right};
    window().monitor = right;

    // Written out by hand and not with monitor_json(), so that the key names and the nesting are
    // pinned down independently of that function.
    const Json right_json = {
        {"name", "DELL U2720Q"},
        {"size", {{"width", 2560}, {"height", 1440}}},
        {"position", {{"x", 3840}, {"y", 0}}},
        {"workArea", {{"position", {{"x", 3840}, {"y", 50}}}, {"size", {{"width", 2560}, {"height", 1390}}}}},
        {"scaleFactor", 2.0},
    };
    EXPECT_EQ(call("plugin:window|current_monitor").value, right_json);
    EXPECT_EQ(call("plugin:window|primary_monitor").value, Json(monitor_json(left)));
    EXPECT_EQ(call("plugin:window|available_monitors").value, Json::array({monitor_json(left), right_json}));

    // A window that is on no monitor gives null as its current monitor.
    window().monitor.reset();
    EXPECT_EQ(call("plugin:window|current_monitor").value, nullptr);

    m_app.platform.monitors.clear();
    EXPECT_EQ(call("plugin:window|available_monitors").value, Json::array());
    // Without monitors the list is merely empty, but the primary monitor is an error and not null,
    // unlike the current monitor above.
    auto primary = call("plugin:window|primary_monitor");
    EXPECT_TRUE(primary.error);
    EXPECT_EQ(primary.value, "runtime error: failed to get monitor");
}

TEST_F(WindowGroupTest, CursorPositionIsFractionalOrAFailure) {
    // Both fractions have exact binary forms, so the comparison below needs no tolerance.
    m_app.platform.cursor = shell::PointerPosition{12.5, -7.25};
    auto reply = call("plugin:window|cursor_position");
    EXPECT_FALSE(reply.error);
    EXPECT_EQ(reply.value, (Json{{"x", 12.5}, {"y", -7.25}}));

    // An unknown cursor position is reported as a failure; there is no null or zero position that
    // a page could mistake for a real one.
    m_app.platform.cursor.reset();
    reply = call("plugin:window|cursor_position");
    EXPECT_TRUE(reply.error);
    EXPECT_EQ(reply.value, "runtime error: failed to get cursor position");
}

// A monitor's logical bounds are its physical position and size divided by its own scale. The left
// and top edges belong to it, the right and bottom edges do not. For the second monitor, 3840 / 2
// = 1920 and 2560 / 2 = 1280 give x from 1920 up to but not including 3200, and 1440 / 2 gives y
// from 0 up to but not including 720.
TEST_F(WindowGroupTest, MonitorFromPointFindsTheMonitorInLogicalCoordinates) {
    // Side by side in logical coordinates: 0..1920 at scale 1, then 1920..3200
    // at scale 2 (physical position 3840, physical size 2560x1440).
    auto left = make_monitor("left", {0, 0}, {1920, 1080}, 1);
    auto right = make_monitor("right", {3840, 0}, {2560, 1440}, 2);
    auto again = make_monitor("overlapping", {0, 0}, {800, 600}, 1);
    // The order matters: (100, 100) and (0, 0) lie in the first and the third monitor, and the
    // earlier one in the list answers.
    m_app.platform.monitors = {left, right, again};

    const std::vector<std::tuple<double, double, Json>> cases = {
        {100, 100, monitor_json(left)},  // the first of two that contain it
        {0, 0, monitor_json(left)},
        {1919.5, 1079.5, monitor_json(left)},
        {1920, 0, monitor_json(right)},  // a shared edge belongs to the right-hand one
        {3199, 719, monitor_json(right)},
        {3200, 10, nullptr},   // past the right edge
        {2000, 720, nullptr},  // below the smaller monitor
        {-1, 5, nullptr},
        {3840, 100, nullptr},  // the physical position is not a logical one
    };
    // A point outside all monitors is an ordinary answer, null without the error flag.
    for (const auto& [x, y, expected] : cases) {
        auto reply = call("plugin:window|monitor_from_point", {{"x", x}, {"y", y}});
        EXPECT_FALSE(reply.error) << x << "," << y;
        EXPECT_EQ(reply.value, expected) << x << "," << y;
    }
    // Integers are numbers too.
    EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 2000}, {"y", 10}}).value, Json(monitor_json(right)));
}

TEST_F(WindowGroupTest, MonitorFromPointNeedsNumericCoordinates) {
    // An absent key and a null value are told apart by their texts, and a string of digits is not
    // converted to a number. The last row has valid coordinates, so only its label can fail.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"x", 1}},
         "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y"},
        {{{"y", 1}},
         "invalid args `x` for command `monitor_from_point`: command monitor_from_point missing required key x"},
        {{{"x", "1"}, {"y", 1}},
         "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64"},
        {{{"x", 1}, {"y", nullptr}},
         "invalid args `y` for command `monitor_from_point`: invalid type: null, expected f64"},
        {{{"x", 1}, {"y", 1}, {"label", "nope"}}, "window not found"},
    };
    for (const auto& [payload, text] : cases) {
        auto reply = call("plugin:window|monitor_from_point", payload);
        EXPECT_TRUE(reply.error) << payload;
        EXPECT_EQ(reply.value, text) << payload;
    }
}

TEST_F(WindowGroupTest, ToggleMaximizeAlternatesOnlyForResizableWindows) {
    // The window starts out not maximised, so the first toggle gives true. The third call shows
    // that a window restored by the second can be maximised again.
    for (bool expected : {true, false, true}) {
        auto reply = call("plugin:window|internal_toggle_maximize");
        EXPECT_FALSE(reply.error);
        EXPECT_EQ(reply.value, nullptr);
        EXPECT_EQ(call("plugin:window|is_maximized").value, expected);
    }

    window().window_state.resizable = false;
    // With resizing off, the command still succeeds with null but leaves the flag as it was. Both
    // starting values are tried, because a handler that always cleared the flag would pass with
    // false alone.
    for (bool maximized : {true, false}) {
        window().window_state.maximized = maximized;
        auto reply = call("plugin:window|internal_toggle_maximize");
        EXPECT_FALSE(reply.error);
        EXPECT_EQ(reply.value, nullptr);
        EXPECT_EQ(window().window_state.maximized, maximized);
    }
}

TEST_F(WindowGroupTest, ScaleTwoDoublesTheWindowsPhysicalSize) {
    // The logical size of 1280 by 820 stays the same; multiplied by 2 it becomes the physical 2560
    // by 1640 expected below, and the web view reports the same numbers.
    window().scale = 2;
    EXPECT_EQ(call("plugin:window|scale_factor").value, 2.0);
    EXPECT_EQ(call("plugin:window|inner_size").value, (Json{{"width", 2560}, {"height", 1640}}));
    EXPECT_EQ(call("plugin:webview|webview_size").value, call("plugin:window|inner_size").value);
}

TEST_F(WindowGroupTest, KeysWithoutAHandlerAreNotFoundAndRefusedKeysAreRefused) {
    // The text shows which stage stopped the call. The first three keys pass authorisation and
    // then find no handler, so the message has the bare command name; the last two are refused by
    // authorisation, and the message has the full key. A change to the permissions can therefore
    // move a key from one message to the other.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plugin:window|activity_name", "Command activity_name not found"},
        {"plugin:window|scene_identifier", "Command scene_identifier not found"},
        {"plugin:webview|internal_toggle_devtools", "Command internal_toggle_devtools not found"},
        {"plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:window|start_dragging", "Command plugin:window|start_dragging not allowed by ACL"},
    };
    for (const auto& [key, text] : cases) {
        auto reply = call(key);
        EXPECT_TRUE(reply.error) << key;
        EXPECT_EQ(reply.value, text) << key;
    }
}

TEST(WindowGroupScript, CarriesTheDragRegionScriptForTheOperatingSystem) {
    for (const char* os : {"linux", "macos"}) {
        auto group = make_window_group(os);
        const std::string& script = group->page_script();
        // The group must pass on the generated script unchanged, so the searches below hold for
        // drag_region_script() as well.
        EXPECT_EQ(script, drag_region_script(os));
        EXPECT_NE(script.find(std::string("const osName = \"") + os + "\""), std::string::npos) << os;
        EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos) << os;
        EXPECT_NE(script.find("data-bridge-drag-region"), std::string::npos);
        // The page appends the command name when it runs, so only the prefix and the joining
        // expression can be found in the text.
        EXPECT_NE(script.find("'plugin:window|' + command"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvelin::bridge
