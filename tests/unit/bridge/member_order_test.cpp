/*
 * Checks the exact text of the object answers given by window, webview and image commands, because
 * comparing text also fixes the order of the members. The test first fills the headless window,
 * monitor and pointer with known values and creates an image, then calls each command through the
 * application fixture and compares the answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/bridge/app_fixture.h"

namespace orvelin::bridge {
namespace {

using testing::AppFixture;

// A page sees an object's members in the order of the answer's text
// (`Object.keys`, `JSON.stringify`), so every object answer is compared as
// text: { width, height }, never the alphabet's { height, width }.
TEST(MemberOrderTest, ObjectAnswersListTheirMembersInThePagesOrder) {
    AppFixture app;
    auto& window = app.window();
    window.logical_inner = {1280, 820};
    // The two positions differ in y, 52 against 20, so an answer that mixed up inner and outer
    // would show.
    window.inner_pos = {30, 52};
    window.outer_pos = {30, 20};
    shell::Monitor monitor;
    monitor.name = "Monitor #0";
    monitor.size = {1920, 1080};
    monitor.position = {0, 0};
    // The work area starts 27 below the top of the monitor and is that much shorter: 1080 - 27 =
    // 1053.
    monitor.work_area = {{0, 27}, {1920, 1053}};
    monitor.scale_factor = 1.5;
    // The same monitor is the platform's only one and the window's current one, so the four
    // monitor commands can share one expected text.
    app.platform.monitors = {monitor};
    window.monitor = monitor;
    app.platform.cursor = shell::PointerPosition{12.5, -7.25};
    // Created before the table, since the `size` row needs its id. The page sends height before
    // width here, yet the answer must still put width first.
    auto image = app.call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"height", 1}, {"width", 1}});
    ASSERT_TRUE(image && !image->is_error());

    const std::string monitor_text =
        R"({"name":"Monitor #0","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
        R"("workArea":{"position":{"x":0,"y":27},"size":{"width":1920,"height":1053}},"scaleFactor":1.5})";
    struct Case {
        std::string key;
        Json payload;
        std::string text;
    };
    const Case cases[] = {
        {"plugin:window|inner_size", Json::object(), R"({"width":1280,"height":820})"},
        {"plugin:window|outer_size", Json::object(), R"({"width":1280,"height":820})"},
        {"plugin:window|inner_position", Json::object(), R"({"x":30,"y":52})"},
        {"plugin:window|outer_position", Json::object(), R"({"x":30,"y":20})"},
        {"plugin:window|cursor_position", Json::object(), R"({"x":12.5,"y":-7.25})"},
        {"plugin:window|current_monitor", Json::object(), monitor_text},
        {"plugin:window|primary_monitor", Json::object(), monitor_text},
        {"plugin:window|available_monitors", Json::object(), "[" + monitor_text + "]"},
        {"plugin:window|monitor_from_point", {{"x", 10}, {"y", 10}}, monitor_text},
        {"plugin:webview|webview_size", Json::object(), R"({"width":1280,"height":820})"},
        {"plugin:webview|webview_position", Json::object(), R"({"x":0,"y":0})"},
        {"plugin:webview|get_all_webviews", Json::object(), R"([{"window_label":"main","label":"main"}])"},
        {"plugin:image|size", {{"rid", Json::parse(image->data())}}, R"({"width":1,"height":1})"},
    };
    for (const auto& c : cases) {
        auto answer = app.call(c.key, c.payload);
        // Stops at a command that gave no answer, because the next lines dereference it.
        ASSERT_TRUE(answer.has_value()) << c.key;
        EXPECT_FALSE(answer->is_error()) << c.key << ": " << answer->data();
        EXPECT_EQ(answer->data(), c.text) << c.key;
    }
}

}  // namespace
}  // namespace orvelin::bridge
