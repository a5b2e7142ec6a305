#pragma once

// A whole headless application with the menu and channel groups wired to a
// bridge of their own: the main window and web view are made the real way,
// the menus are shown by a recording host, and calls go through dispatch
// with the permission check, as the page's would.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/channels/channel.h"
#include "bridge/channels/channel_group.h"
#include "bridge/groups/image_group.h"
#include "bridge/groups/resources_group.h"
#include "menus/headless_menu_host.h"
#include "menus/menu_group.h"
#include "menus/menu_state.h"
#include "unit/bridge/app_fixture.h"

namespace orvelin::menus::testing {

using bridge::Json;

class MenuTest : public ::testing::Test {
protected:
    MenuTest() {
        auto installed = install_default_menu(menus);
        EXPECT_TRUE(installed.has_value());
        // The application reports the windows it makes; the main one already exists.
        menus.on_window_created("main");
        bridge.register_group(bridge::make_resources_group());
        bridge.register_group(bridge::make_image_group());
        bridge.register_group(make_menu_group(menus));
        bridge.register_group(bridge::make_channel_group(channels));
    }

    std::optional<bridge::Answer> call(const std::string& key, Json payload,
                                       const std::string& webview = "main",
                                       const std::string& window = "main") {
        bridge::CallRequest request;
        request.command_key = key;
        request.callback = 1;
        request.error = 2;
        request.origin = app.local_origin();
        request.body = std::move(payload);
        request.invoke_key = orvelin::testing::AppFixture::kInvokeKey;
        // Shared with the sink: a call that answers later (a popup) must not
        // write into this frame after it has returned.
        auto answer = std::make_shared<std::optional<bridge::Answer>>();
        bridge.dispatch(std::move(request), {webview, window},
                        [answer](bridge::Answer a) { *answer = std::move(a); });
        app.platform.run_pending();
        return *answer;
    }

    // A menu command that must succeed; its JSON answer.
    Json ok(const std::string& command, Json payload) {
        auto answer = call("plugin:menu|" + command, std::move(payload));
        EXPECT_TRUE(answer.has_value()) << command;
        if (!answer) return "<no answer>";
        EXPECT_FALSE(answer->is_error()) << command << ": " << answer->data();
        return Json::parse(answer->data());
    }

    // A menu command that must fail; its error text.
    std::string error(const std::string& command, Json payload) {
        auto answer = call("plugin:menu|" + command, std::move(payload));
        EXPECT_TRUE(answer.has_value()) << command;
        if (!answer) return "<no answer>";
        EXPECT_TRUE(answer->is_error()) << command << ": " << answer->data();
        auto value = Json::parse(answer->data());
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    // "new" with a channel; answers [rid, id].
    Json make(const std::string& kind, Json options = nullptr, uint32_t channel = 7) {
        Json payload = {{"kind", kind}, {"handler", "__CHANNEL__:" + std::to_string(channel)}};
        if (!options.is_null()) payload["options"] = std::move(options);
        return ok("new", std::move(payload));
    }
    ResourceId make_rid(const std::string& kind, Json options = nullptr) {
        return make(kind, std::move(options))[0].get<ResourceId>();
    }

    ResourceTable& table() { return app.app->registry().webview("main")->resources; }
    shell::MenuObjectPtr object(ResourceId rid) {
        auto found = table().get_as<shell::MenuObject>(rid);
        EXPECT_TRUE(found.has_value());
        return found ? *found : nullptr;
    }
    std::shared_ptr<shell::MenuContainer> container(ResourceId rid) {
        return std::dynamic_pointer_cast<shell::MenuContainer>(object(rid));
    }
    std::vector<std::string>& evaluated() { return app.webview().evaluated; }

    orvelin::testing::AppFixture app;
    HeadlessMenuHost host;
    bridge::Channels channels{app.platform, app.app->registry()};
    MenuState menus{host, channels, default_menu_info(app.app->context())};
    bridge::Services services{app.app->context(), app.platform, app.app->registry(), nullptr,
                              &channels,          "linux"};
    bridge::Bridge bridge{orvelin::testing::AppFixture::kInvokeKey, *app.app->context().authority,
                          *app.app->context().config.app_url(), services};
};

inline std::string invalid_rid(uint64_t rid) {
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

}  // namespace orvelin::menus::testing
