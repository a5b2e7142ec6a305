// A later launch of the application while it runs: the running instance
// hears a reopen, which the page never sees, and the launch that handed over
// ends with status 0 without making a window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "platform/headless/headless_platform.h"

namespace orvelin::app {
namespace {

struct Recorder : WindowEventObserver {
    std::vector<std::string> events;
    bool close_prevented(const std::string&) override { return false; }
    void on_window_event(const std::string& label, const shell::WindowEvent& event) override {
        events.push_back(label + ":" + std::to_string(event.index()));
    }
};

// Each row: the main window's state when the reopen arrives -> the answer
// and what the window looks like afterwards.
TEST(Reopen, TheWindowComesBackAndThePageHearsNothing) {
    struct Case {
        const char* name;
        bool visible;
        bool minimized;
        bool answer;
        bool minimized_after;
        int presented;
    };
    const Case cases[] = {
        {"shown", true, false, true, false, 1},
        {"minimised", true, true, true, false, 1},
        {"hidden", false, false, false, false, 0},
        {"hidden and minimised", false, true, false, true, 0},
    };
    for (const auto& c : cases) {
        headless::HeadlessPlatform platform;
        auto context = identity::build_context();
        ASSERT_TRUE(context);
        auto built = Application::build(std::move(*context), platform, "0123456789abcdefghij");
        ASSERT_TRUE(built);
        Application& app = **built;
        Recorder recorder;
        app.add_observer(&recorder);
        bool answer = !c.answer;
        size_t scripts = 0;
        platform.post_to_main([&] {
            ASSERT_EQ(platform.windows.size(), 1u);
            auto& window = *platform.windows[0];
            window.window_state.visible = c.visible;
            window.window_state.minimized = c.minimized;
            scripts = window.headless_webview().evaluated.size();
            answer = platform.reopen();
            platform.post_to_main([&] { app.on_terminate(); });
        });
        EXPECT_EQ(app.run(), 0) << c.name;

        EXPECT_EQ(answer, c.answer) << c.name;
        ASSERT_EQ(platform.windows.size(), 1u) << c.name << ": a reopen made a window";
        auto& window = *platform.windows[0];
        EXPECT_EQ(window.window_state.minimized, c.minimized_after) << c.name;
        EXPECT_EQ(window.presented, c.presented) << c.name;
        // No event, no script: the page cannot tell that a reopen happened.
        EXPECT_EQ(recorder.events, std::vector<std::string>{}) << c.name;
        EXPECT_EQ(window.headless_webview().evaluated.size(), scripts) << c.name;
    }
}

TEST(Reopen, RepeatedReopensLeaveOneWindow) {
    headless::HeadlessPlatform platform;
    auto built = Application::build(std::move(*identity::build_context()), platform, "0123456789abcdefghij");
    ASSERT_TRUE(built);
    Application& app = **built;
    platform.post_to_main([&] {
        for (int i = 0; i < 3; ++i) {
            platform.windows[0]->minimize();
            EXPECT_TRUE(platform.reopen());
        }
        app.on_terminate();
    });
    EXPECT_EQ(app.run(), 0);
    ASSERT_EQ(platform.windows.size(), 1u);
    EXPECT_FALSE(platform.windows[0]->window_state.minimized);
    EXPECT_EQ(platform.windows[0]->presented, 3);
}

// The launch that finds another instance hands over in the back end's run:
// the application is never ready, so no window and no website data.
TEST(Reopen, ALaunchThatHandsOverEndsWithZeroAndNoWindow) {
    headless::HeadlessPlatform platform;
    platform.another_instance = true;
    EXPECT_EQ(run(platform), 0);
    EXPECT_TRUE(platform.windows.empty());
    EXPECT_FALSE(platform.reopen()) << "a reopen reached a launch that has ended";
}

}  // namespace
}  // namespace orvelin::app
