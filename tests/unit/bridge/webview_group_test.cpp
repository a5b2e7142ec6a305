/*
 * Exercises the web view commands and the scripts that go with them. The fixture tests send a key
 * and a JSON payload through the application's bridge and compare the reply, whose value holds the
 * result or, when the error flag is set, the error text. Between calls they change the shared
 * window directly, so a command has to read its current state to pass. The script tests need no
 * application: they build the text and search it for the parts a page depends on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/groups/webview_group.h"
#include "unit/bridge/app_fixture.h"

namespace orvelin::bridge {
namespace {

using testing::AppFixture;
using testing::Reply;

// The application with its main window: calls go through its bridge, and so
// through authorisation, as the page's do.
class WebviewGroupTest : public ::testing::Test {
protected:
    Reply call(const std::string& key, Json payload = Json::object()) {
        return m_app.reply(key, std::move(payload));
    }

    AppFixture m_app;
};

TEST_F(WebviewGroupTest, ListsEveryWebViewWithItsWindow) {
    auto reply = call("plugin:webview|get_all_webviews");
    EXPECT_FALSE(reply.error);
    EXPECT_EQ(reply.value, Json::parse(R"([{"window_label":"main","label":"main"}])"));
}

TEST_F(WebviewGroupTest, TheMainWebViewFillsTheContentArea) {
    for (double scale : {1.0, 2.0}) {
        // Scale changes the physical size, so the web view is compared with the window's own
        // answer and not with fixed numbers.
        m_app.window().scale = scale;
        auto size = call("plugin:webview|webview_size");
        EXPECT_FALSE(size.error);
        EXPECT_EQ(size.value, call("plugin:window|inner_size").value) << scale;
        EXPECT_EQ(call("plugin:webview|webview_position").value, (Json{{"x", 0}, {"y", 0}})) << scale;
    }
    // Read at the time of the call: a resize shows in the next answer.
    m_app.window().logical_inner = {1000, 700};
    // Back to scale 1, where logical and physical sizes agree; with the 2 left by the loop, the
    // answer would be 2000 by 1400.
    m_app.window().scale = 1;
    EXPECT_EQ(call("plugin:webview|webview_size").value, (Json{{"width", 1000}, {"height", 700}}));
}

TEST_F(WebviewGroupTest, LabelSelectsTheWebView) {
    // An absent, null or empty label reaches the main web view, the one making the call. A string
    // that matches nothing gives the lookup error, while a value of another type gives an argument
    // error naming the key and the command.
    const std::vector<std::pair<Json, Reply>> cases = {
        {Json::object(), {false, {{"x", 0}, {"y", 0}}}},
        {{{"label", nullptr}}, {false, {{"x", 0}, {"y", 0}}}},
        {{{"label", ""}}, {false, {{"x", 0}, {"y", 0}}}},
        {{{"label", "main"}}, {false, {{"x", 0}, {"y", 0}}}},
        {{{"label", "missing"}}, {true, "webview not found"}},
        {{{"label", true}},
         {true,
          "invalid args `label` for command `webview_position`: invalid type: boolean `true`, expected a string"}},
    };
    for (const auto& [payload, expected] : cases) {
        auto reply = call("plugin:webview|webview_position", payload);
        EXPECT_EQ(reply.error, expected.error) << payload;
        EXPECT_EQ(reply.value, expected.value) << payload;
    }
    auto size = call("plugin:webview|webview_size", {{"label", "missing"}});
    EXPECT_TRUE(size.error);
    EXPECT_EQ(size.value, "webview not found");
}

TEST(WebviewGroupScripts, PrintGoesThroughTheBridge) {
    auto group = make_webview_group();
    EXPECT_EQ(group->name(), "webview");
    EXPECT_NE(group->page_script().find(
                  "window.print = () => window.__BRIDGE_INTERNALS__.invoke('plugin:webview|print')"),
              std::string::npos);
}

TEST(WebviewGroupScripts, ZoomUsesThePlatformsPrimaryModifier) {
    for (const char* os : {"linux", "macos"}) {
        auto script = zoom_script(os);
        EXPECT_NE(script.find(std::string("const osName = \"") + os + "\""), std::string::npos) << os;
        // A placeholder that survives would mean the template was not filled in completely.
        EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos) << os;
        EXPECT_NE(script.find("'plugin:webview|set_webview_zoom'"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvelin::bridge
