/*
 * Runs an application on the headless platform and follows its main window from creation to exit.
 * SetUp() builds the application, attaches an observer and reports readiness; the tests then act
 * through the platform's window or the application's own callbacks. Results are read from the
 * platform's exit status, the registry, the recorded events and a counter raised when resources
 * are closed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "platform/headless/headless_platform.h"

namespace orvelin::app {
namespace {

// An observer whose prevent flag answers the question whether a close is to be stopped, and which
// keeps the events in order of arrival. An event is stored as the window label and the position of
// its type in the event variant, such as "main:2", so reordering that variant changes the expected
// strings.
struct Recorder : WindowEventObserver {
    bool prevent = false;
    std::vector<std::string> events;
    bool close_prevented(const std::string&) override { return prevent; }
    void on_window_event(const std::string& label, const shell::WindowEvent& event) override {
        events.push_back(label + ":" + std::to_string(event.index()));
    }
};

// A resource that counts its close() calls. It refers to the caller's counter, so several markers
// can share one, and the counter must still exist when the last of them is closed.
struct Marker : Resource {
    explicit Marker(int& closed) : closed(closed) {}
    void close() override { ++closed; }
    int& closed;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = Application::build(std::move(*build_context()), platform, "0123456789abcdefghij");
        ASSERT_TRUE(built);
        app = std::move(*built);
        // Attached before on_ready(), so that events raised from there on are recorded.
        app->add_observer(&recorder);
        app->on_ready();
    }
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
    // The key lives only in the invoke script.
    ASSERT_GE(attributes.user_scripts.size(), 4u);
    EXPECT_NE(attributes.user_scripts[0].find("isNativeShell"), std::string::npos);
    // Each script that contains the key adds 1, so a sum of 1 means that exactly one script
    // carries it.
    size_t with_key = 0;
    for (const auto& script : attributes.user_scripts) with_key += script.find("0123456789abcdefghij") != std::string::npos;
    EXPECT_EQ(with_key, 1u);
    EXPECT_TRUE(app->registry().window("main"));
    EXPECT_TRUE(app->registry().webview("main"));
}

TEST_F(ApplicationTest, ACloseNothingPreventsEndsTheLoopWithZero) {
    int closed = 0;
    ASSERT_TRUE(app->registry().app_resources().add(std::make_shared<Marker>(closed)));
    ASSERT_TRUE(app->registry().webview("main")->resources.add(std::make_shared<Marker>(closed)));
    platform.windows[0]->request_close();
    EXPECT_EQ(platform.exit_status, 0);
    EXPECT_FALSE(app->registry().window("main"));
    EXPECT_FALSE(app->registry().webview("main"));
    // The count is read only after this clean-up. One marker belongs to the application and one to
    // the web view, so a total below 2 would mean that something was left open.
    app->clean_up_before_exit();
    EXPECT_EQ(closed, 2);
    // close requested (index 2), then destroyed (index 3).
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"main:2", "main:3"}));
}

TEST_F(ApplicationTest, APreventedCloseKeepsTheWindow) {
    recorder.prevent = true;
    platform.windows[0]->request_close();
    // The exit status is unset here, which is different from a status of 0: the loop has not been
    // told to end.
    EXPECT_FALSE(platform.exit_status);
    EXPECT_TRUE(app->registry().window("main"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"main:2"}));
}

TEST_F(ApplicationTest, TerminationCleansUpWithoutWindowEvents) {
    int closed = 0;
    ASSERT_TRUE(app->registry().window("main")->resources.add(std::make_shared<Marker>(closed)));
    app->on_terminate();
    EXPECT_EQ(platform.exit_status, 0);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ApplicationTest, TheLocalContentSchemeAnswersNotFound) {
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
    platform.windows[0]->delegate().on_scheme_request(request, std::make_unique<Capture>(response));
    // A failed lookup is answered with status 500, not 404. The query is not part of the name, so
    // "app/page?x=1" is reported as "app/page".
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "asset not found: app/page");
    // Only the page's own origin may read it.
    const Url* url = app->context().config.app_url();
    std::string origin = url->scheme + "://" + *url->host + (url->port ? ":" + std::to_string(*url->port) : "");
    EXPECT_EQ(response.headers.get("Access-Control-Allow-Origin"), origin);
}

}  // namespace
}  // namespace orvelin::app
