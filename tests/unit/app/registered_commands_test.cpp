// A command reaches its handler only through the permission tables: a handler
// whose command is missing from src/acl/manifests.cpp, or left out of its
// group's default set there, is refused to every page with "not allowed by
// ACL". These tests hold the handlers the application registers against the
// manifests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acl/authority.h"
#include "acl/manifests.h"
#include "acl/origin.h"
#include "app/application.h"
#include "bridge/channels/channel_group.h"
#include "bridge/command_group.h"
#include "unit/bridge/app_fixture.h"

namespace orvelin::app {
namespace {

// What is wrong with each registered handler that the hosted page cannot
// call, one line each, naming the command and what to add where.
std::vector<std::string> unreachable_handlers(Application& app) {
    const acl::Authority& authority = *app.context().authority;
    const Url& app_url = *app.context().config.app_url();
    const acl::Origin hosted = acl::classify_origin(app_url.serialize(), app_url);
    std::vector<std::string> faults;
    for (const bridge::CommandGroup* group : app.bridge().groups()) {
        const std::string manifest_key = "core:" + group->name();
        const auto manifest = authority.manifests().find(manifest_key);
        for (const std::string& command : group->commands()) {
            const std::string key = "plugin:" + group->name() + "|" + command;
            const std::string permission = "allow-" + acl::kebab_case(command);
            if (key != acl::kChannelFetchKey &&
                (manifest == authority.manifests().end() ||
                 !manifest->second.permissions.contains(permission))) {
                faults.push_back(key + " has a handler but is not in the manifest " + manifest_key +
                                 ": add \"" + command +
                                 "\" to its commands in src/acl/manifests.cpp");
            } else if (!authority.authorize(key, hosted, "main", "main")) {
                faults.push_back(key + " has a handler but the hosted page is refused it: add \"" +
                                 permission + "\" to the default set of " + manifest_key +
                                 " in src/acl/manifests.cpp");
            }
        }
    }
    return faults;
}

class RegisteredCommandsTest : public ::testing::Test {
protected:
    testing::AppFixture fixture{/*create_windows=*/false};
    std::unique_ptr<Application>& app = fixture.app;
};

TEST_F(RegisteredCommandsTest, EveryHandlerIsInTheManifestAndGrantedToTheHostedPage) {
    // The check walks every group the application registers, the menu group
    // of the layer above the bridge and the channel group among them; were
    // none listed, it would pass on nothing.
    std::vector<std::string> names;
    for (const bridge::CommandGroup* group : app->bridge().groups()) names.push_back(group->name());
    EXPECT_THAT(names, ::testing::IsSupersetOf(std::vector<std::string>{
                           "window", "menu", std::string(bridge::kChannelGroupName)}));

    const std::vector<std::string> faults = unreachable_handlers(*app);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(RegisteredCommandsTest, AHandlerThePageCannotReachIsNamed) {
    // New commands: one the manifest lacks, one it lists but no default set
    // grants, and one of a new group with no manifest at all.
    auto answer = [](bridge::Call&) -> Result<bridge::OrderedJson> {
        return bridge::OrderedJson(nullptr);
    };
    auto window = std::make_unique<bridge::CommandGroup>("window");
    window->add_sync("spin", answer);
    window->add_sync("set_title", answer);
    app->bridge().register_group(std::move(window));
    auto dock = std::make_unique<bridge::CommandGroup>("dock");
    dock->add_sync("bounce", answer);
    app->bridge().register_group(std::move(dock));

    EXPECT_THAT(
        unreachable_handlers(*app),
        ::testing::IsSupersetOf(std::vector<std::string>{
            "plugin:window|set_title has a handler but the hosted page is refused it: add "
            "\"allow-set-title\" to the default set of core:window in src/acl/manifests.cpp",
            "plugin:window|spin has a handler but is not in the manifest core:window: add "
            "\"spin\" to its commands in src/acl/manifests.cpp",
            "plugin:dock|bounce has a handler but is not in the manifest core:dock: add "
            "\"bounce\" to its commands in src/acl/manifests.cpp"}));
}

}  // namespace
}  // namespace orvelin::app
