/*
 * Checks how start-up ends when one of its steps fails, and on which thread the context is built.
 * The failures end the process, so they run as death tests, which match the child's exit status
 * and standard error. The last test runs a whole start-up in this process, with hooks that look at
 * the context thread from inside.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace orvelin::app {
namespace {

// Each fatal start-up row: its message on standard error and status 101.
TEST(StartupDeathTest, FatalRowsReportAndExitWith101) {
    // The threadsafe style starts the test binary anew for the child instead of going on from a
    // bare fork, which matters because start-up creates a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        StartupFaults faults;
        const char* pattern;
    };
    // Starts from default faults and lets the row set a single one, so each row fails at one known
    // step.
    auto faults = [](auto set) {
        StartupFaults f;
        set(f);
        return f;
    };
    // The patterns are regular expressions searched for in standard error. In the context row,
    // "(.|\n)*" lets other output, line breaks included, stand between the two messages.
    const Row rows[] = {
        {"entropy", faults([](auto& f) { f.entropy = "no entropy"; }), "no entropy"},
        {"thread", faults([](auto& f) { f.thread_spawn = "no threads"; }),
         "unable to create thread with 8MiB stack: no threads"},
        {"context", faults([](auto& f) { f.context = "bad data"; }),
         "bad data\n(.|\n)*the generated Bridge `Context` panicked during creation\n"},
        {"build", faults([](auto& f) { f.build = "no menu"; }),
         "error while running Orvelin desktop: no menu"},
    };
    for (const auto& row : rows) {
        StartupOptions options;
        options.faults = row.faults;
        EXPECT_EXIT(
            {
                headless::HeadlessPlatform platform;
                run(platform, options);
            },
            ::testing::ExitedWithCode(kFatalStatus), row.pattern)
            << row.name;
    }
}

TEST(StartupDeathTest, AWindowThatCannotBeCreatedEndsStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This failure comes from the platform rather than from StartupFaults, and the platform's own
    // text has to reach the message.
    EXPECT_EXIT(
        {
            headless::HeadlessPlatform platform;
            platform.fail_next_window = "the display refused the window";
            run(platform);
        },
        ::testing::ExitedWithCode(kFatalStatus),
        "Failed to setup app: the display refused the window");
}

TEST(Startup, TheContextIsBuiltOnItsOwnThreadWithEightMebibytes) {
    // The hooks below write these variables on the context thread; the checks read them only after
    // run() has returned.
    size_t stack = 0;
    bool on_other_thread = false;
    auto main_thread = pthread_self();
    StartupOptions options;
    // Some systems name only the calling thread: the context thread names itself.
    std::vector<std::string> names;
    bool named_on_itself = false;
    options.name_thread = [&](const std::string& name) {
        names.push_back(name);
        named_on_itself = !pthread_equal(pthread_self(), main_thread);
    };
    options.build_context = [&]() {
        pthread_attr_t attributes;
        // Asks for the attributes of the running thread, so the size is what the thread really
        // got, not what was requested. The filled attributes object has to be destroyed
        // afterwards.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        on_other_thread = !pthread_equal(pthread_self(), main_thread);
        return identity::build_context();
    };
    headless::HeadlessPlatform platform;
    // The window's close ends the loop: status 0.
    platform.post_to_main([&] { platform.windows.at(0)->request_close(); });
    EXPECT_EQ(run(platform, options), 0);
    EXPECT_TRUE(on_other_thread);
    // Exactly one entry: the naming hook is called once, for the context thread alone.
    EXPECT_EQ(names, std::vector<std::string>{kContextThreadName});
    EXPECT_TRUE(named_on_itself);
    EXPECT_EQ(stack, kContextThreadStack);
}

}  // namespace
}  // namespace orvelin::app
