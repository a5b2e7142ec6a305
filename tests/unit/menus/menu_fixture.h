#pragma once

// A whole headless application: the main window and web view are made the
// real way, its menus are shown by the headless platform's recording host,
// and calls go through its bridge with the permission check, as the page's
// would.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menus/headless_menu_host.h"
#include "menus/menu_state.h"
#include "unit/bridge/app_fixture.h"

namespace orvelin::menus::testing {

using bridge::Json;

class MenuTest : public ::testing::Test {
protected:
    std::optional<bridge::Answer> call(const std::string& key, Json payload,
                                       const std::string& webview = "main",
                                       const std::string& window = "main") {
        return app.call(key, std::move(payload), std::nullopt, webview, window);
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
    HeadlessMenuHost& host = app.platform.menus;
    MenuState& menus = app.app->menus();
};

inline std::string invalid_rid(uint64_t rid) {
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

}  // namespace orvelin::menus::testing
