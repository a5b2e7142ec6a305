/*
 * Builds an Application on the headless platform and checks what it makes, what it reports and how
 * it ends. The fixture adds a Recorder as observer and signals ready by hand, so its tests never
 * enter the loop; the exit test posts its steps to the main queue and calls run() instead. Window
 * events are compared as "label:index" strings, and Marker resources count how often the resource
 * tables close them. The headless platform is the shared state: tests act on its windows and read
 * the exit status back from it.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menus/menu_state.h"
#include "platform/headless/headless_platform.h"

namespace orvelin::app {
namespace {

// The prevent flag is the answer to every close_prevented() call, so a test decides whether a
// requested close goes through by setting it before the request.
struct Recorder : WindowEventObserver {
    bool prevent = false;
    std::vector<std::string> events;
    bool close_prevented(const std::string&) override { return prevent; }
    void on_window_event(const std::string& label, const shell::WindowEvent& event) override {
        // The event is reduced to its index(), so a close request on "main" is kept as "main:2".
        // Reordering the kinds of WindowEvent changes the strings the tests expect.
        events.push_back(label + ":" + std::to_string(event.index()));
    }
};

// Counts through a reference, so the total can still be read once the table has let the marker go.
// The int must therefore outlive any close() the marker can get.
struct Marker : Resource {
    explicit Marker(int& closed) : closed(closed) {}
    void close() override { ++closed; }
    int& closed;
};

class ApplicationTest : public ::testing::Test {
protected:
    // The observer is added before on_ready(), which makes the main window, so an event raised
    // during that step would land in the recorded list too. Tests may rely on platform.windows[0]
    // afterwards.
    void SetUp() override {
        auto built = Application::build(std::move(*identity::build_context()), platform,
                                        "0123456789abcdefghij");
        ASSERT_TRUE(built);
        app = std::move(*built);
        app->add_observer(&recorder);
        app->on_ready();
    }
    // Declared before app, and so destroyed after it: the application is built on this platform
    // and must not outlive it.
    headless::HeadlessPlatform platform;
    std::unique_ptr<Application> app;
    Recorder recorder;
};

TEST_F(ApplicationTest, TheMainWindowIsMadeFromItsEntry) {
    ASSERT_EQ(platform.windows.size(), 1u);
    const auto& attributes = platform.windows[0]->attributes();
    EXPECT_EQ(attributes.label, "main");
    EXPECT_EQ(attributes.title, "Orvelin");
    EXPECT_EQ(attributes.inner_size, (shell::LogicalSize{1280, 820}));
    EXPECT_EQ(attributes.min_inner_size, (shell::LogicalSize{900, 640}));
    EXPECT_TRUE(attributes.center);
    EXPECT_EQ(attributes.icon.width, 32u);
    EXPECT_EQ(attributes.url, app->context().config.app_url()->serialize());
    // The key lives only in the script of the bridge's own world, in none of
    // the scripts the page's world runs.
    ASSERT_GE(attributes.user_scripts.size(), 4u);
    // The position counts here: the script with isNativeShell has to be the first of the page's
    // scripts.
    EXPECT_NE(attributes.user_scripts[0].find("isNativeShell"), std::string::npos);
    for (const auto& script : attributes.user_scripts)
        EXPECT_EQ(script.find("0123456789abcdefghij"), std::string::npos);
    // The quotes belong to the search, so the key has to stand in the script as a quoted string,
    // not merely somewhere in its text.
    EXPECT_NE(attributes.bridge_world_script.find("\"0123456789abcdefghij\""), std::string::npos);
    EXPECT_TRUE(app->registry().window("main"));
    EXPECT_TRUE(app->registry().webview("main"));
}

// Where website data lives and what the application is called are the
// back end's to say; a back end that does not name the application leaves
// the package's name.
TEST(ApplicationOnItsPlatform, WebDataPlacesAndTheDisplayNameComeFromTheBackEnd) {
    struct Case {
        std::optional<std::string> display_name;
        std::string menu_name;
    };
    // Read only for the identifier and the package name. Each round below builds a context of its
    // own, because build() is given its context by move.
    auto context = identity::build_context();
    ASSERT_TRUE(context);
    const std::string identifier = context->config.identifier;
    const std::string package = context->package.name;
    for (const auto& c : {Case{std::nullopt, package}, Case{"Named By The System", "Named By The System"}}) {
        SCOPED_TRACE(c.menu_name);
        headless::HeadlessPlatform platform;
        platform.web_data_root = "/srv/web";
        platform.name = c.display_name;
        auto built = Application::build(std::move(*identity::build_context()), platform,
                                        "0123456789abcdefghij");
        ASSERT_TRUE(built);
        (*built)->on_ready();
        ASSERT_EQ(platform.windows.size(), 1u);
        // The root is shared by both places, which part below it: "/srv/web" gives
        // "/srv/web/data/" and "/srv/web/cache/", each followed by the identifier.
        EXPECT_EQ(platform.windows[0]->attributes().data_directory, "/srv/web/data/" + identifier);
        EXPECT_EQ(platform.windows[0]->attributes().cache_directory, "/srv/web/cache/" + identifier);
        EXPECT_EQ((*built)->menus().default_menu_info().app_name, c.menu_name);
    }
}

// One marker goes into the application's table and one into the webview's. The count is read only
// after clean_up_before_exit(), so the total of 2 does not tell which step closed which marker.
TEST_F(ApplicationTest, ACloseNothingPreventsEndsTheLoopWithZero) {
    int closed = 0;
    ASSERT_TRUE(app->registry().app_resources().add(std::make_shared<Marker>(closed)));
    ASSERT_TRUE(app->registry().webview("main")->resources.add(std::make_shared<Marker>(closed)));
    platform.windows[0]->request_close();
    EXPECT_EQ(platform.exit_status, 0);
    EXPECT_FALSE(app->registry().window("main"));
    EXPECT_FALSE(app->registry().webview("main"));
    app->clean_up_before_exit();
    EXPECT_EQ(closed, 2);
    // close requested (index 2), then destroyed (index 3).
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"main:2", "main:3"}));
}

TEST_F(ApplicationTest, APreventedCloseKeepsTheWindow) {
    recorder.prevent = true;
    platform.windows[0]->request_close();
    // Tests that no status is present at all; a stored status of 0 would mean that the loop had
    // been told to end.
    EXPECT_FALSE(platform.exit_status);
    EXPECT_TRUE(app->registry().window("main"));
    // The request itself is still reported, but "main:3", the destroyed event, must not follow it.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"main:2"}));
}

TEST_F(ApplicationTest, TerminationCleansUpWithoutWindowEvents) {
    int closed = 0;
    ASSERT_TRUE(app->registry().window("main")->resources.add(std::make_shared<Marker>(closed)));
    // No call to clean_up_before_exit() follows, so the marker in the window's table has to be
    // closed by on_terminate() itself.
    app->on_terminate();
    EXPECT_EQ(platform.exit_status, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(recorder.events.empty());
}

// Every normal end goes through the loop: run() answers 0 only after the
// clean-up before exit has closed what every resource table held, and a
// termination raises no window events, not even when the desktop then closes
// the window while the application winds down (as a logout may).
TEST(ApplicationExit, RunAnswersZeroAfterEveryTableIsCleared) {
    enum class End { Close, Terminate, TerminateThenClose };
    struct Case {
        const char* name;
        End end;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"close nothing prevents", End::Close, {"main:2", "main:3"}},  // close requested, destroyed
        {"terminate", End::Terminate, {}},
        {"terminate, then the window closes", End::TerminateThenClose, {}},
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
        int closed = 0;
        // Runs inside the loop, after the ready event has made the window.
        platform.post_to_main([&] {
            auto& registry = app.registry();
            // A failed ASSERT inside the lambda returns from the lambda only; the test goes on
            // with the checks after run().
            ASSERT_TRUE(registry.window("main") && registry.webview("main"));
            // One marker for each of the three tables (application, window, webview) makes up the
            // 3 closes expected after run().
            for (auto* table : {&registry.app_resources(), &registry.window("main")->resources,
                                &registry.webview("main")->resources})
                ASSERT_TRUE(table->add(std::make_shared<Marker>(closed)));
            // The two conditions overlap on purpose: Close runs only the second line, Terminate
            // only the first, and TerminateThenClose both. The order of the lines matters, since a
            // close requested first would raise window events.
            if (c.end != End::Close) app.on_terminate();
            if (c.end != End::Terminate) platform.windows[0]->request_close();
        });
        EXPECT_EQ(app.run(), 0) << c.name;
        EXPECT_EQ(closed, 3) << c.name;
        EXPECT_EQ(app.registry().app_resources().size(), 0u) << c.name;
        EXPECT_EQ(recorder.events, c.events) << c.name;
    }
}

TEST_F(ApplicationTest, TheLocalContentSchemeAnswersNotFound) {
    // The handler owns the responder through a unique_ptr, so the response is moved out into a
    // variable of the test, which outlives it.
    struct Capture : shell::SchemeResponder {
        explicit Capture(shell::HttpResponse& out) : out(out) {}
        void respond(shell::HttpResponse response) override { out = std::move(response); }
        shell::HttpResponse& out;
    };
    shell::HttpResponse response;
    shell::SchemeRequest request;
    request.scheme = "bridge";
    request.method = "GET";
    request.uri = "bridge://localhost/app/page?x=1";
    // The response is checked right after this call, so the handler has to answer before it
    // returns.
    platform.windows[0]->delegate().on_scheme_request(request, std::make_unique<Capture>(response));
    EXPECT_EQ(response.status, 500);
    // The leading slash and the query are gone from the reported name: "/app/page?x=1" becomes
    // "app/page".
    EXPECT_EQ(response.body, "asset not found: app/page");
    // Only the page's own origin may read it.
    const Url* url = app->context().config.app_url();
    std::string origin =
        url->scheme + "://" + *url->host + (url->port ? ":" + std::to_string(*url->port) : "");
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), origin);
}

}  // namespace
}  // namespace orvelin::app
