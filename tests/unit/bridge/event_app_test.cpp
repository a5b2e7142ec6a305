/*
 * Tests the event commands and the native window events through a whole headless application.
 * Calls enter through the bridge as a page would send them, while window events are raised on the
 * native side; both end in the application's event hub. What a page hears is judged by the scripts
 * evaluated in it, so the list of scripts is cleared before the step being measured. Delivery
 * scripts are compared as whole text, which makes the order of listener ids and the spelling of
 * payloads part of what is checked.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "bridge/events/event_hub.h"
#include "bridge/events/window_event_emitter.h"

namespace orvelin::bridge {
namespace {

using orvelin::testing::AppFixture;

// Builds the expected delivery script. For event "e", payload "null" and ids "[0,2]" the call
// inside reads fn({event: 'e', payload: null}, [0,2]). The name stands unescaped between single
// quotes, which works because event names cannot contain a quote. The "fn &&" part makes the
// script do nothing in a page that has not defined the function.
std::string delivery(std::string_view event, std::string_view payload, std::string_view ids) {
    return "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && fn({event: '" +
           std::string(event) + "', payload: " + std::string(payload) + "}, " + std::string(ids) + ") })()";
}

// The ids become a JSON array without spaces, so 0 and 2 give "[0,2]". The order given is kept and
// has to match the order the hub writes.
std::string ids_text(std::initializer_list<ListenerId> ids) { return Json(std::vector<ListenerId>(ids)).dump(); }

// The headless application: calls go through its bridge, authorisation
// included, to its event group, and its own window-event emitter observes
// its windows.
class EventAppTest : public ::testing::Test {
protected:
    // Whatever the application evaluated while starting is dropped, so tests count scripts from
    // zero.
    EventAppTest() { page().evaluated.clear(); }

    headless::HeadlessWebView& page() { return m_app.webview(); }
    headless::HeadlessWindow& window() { return m_app.window(); }

    // Adds the group prefix, so "emit" is sent as "plugin:event|emit". The result is empty if the
    // bridge gave no answer, which is why callers test it before reading it.
    std::optional<Answer> call(const std::string& command, Json payload) {
        return m_app.call("plugin:event|" + command, std::move(payload));
    }

    // A successful listen from the main page; answers the listener id.
    ListenerId listen(const std::string& event, const Json& target, uint32_t handler = 77) {
        auto answer = call("listen", {{"event", event}, {"target", target}, {"handler", handler}});
        EXPECT_TRUE(answer && !answer->is_error()) << AppFixture::value(answer);
        // Drops the registration script, so that what a test finds afterwards comes from its next
        // step. Anything evaluated before the listen is lost too.
        page().evaluated.clear();
        // Zero after a failure is only a filler, as it can also be a real id; the expectation
        // above is what marks the test as failed.
        return answer && !answer->is_error() ? Json::parse(answer->data()).get<ListenerId>() : 0;
    }

    // The marker avoids calling back() on an empty list and shows up readably in a failed
    // comparison.
    std::string last_script() { return page().evaluated.empty() ? "<none>" : page().evaluated.back(); }

    AppFixture m_app;
    // Members are built in the order they are declared: the application first, then this reference
    // into it, then the emitter that takes the reference. Reordering them would use a member
    // before it exists.
    EventHub& m_hub = *m_app.app->services().events;
    // Reports to the application's hub when a test calls it; the windows
    // report through the application's own emitter.
    WindowEventEmitter m_emitter{m_hub};
};

const Json kWindowMain = {{"kind", "Window"}, {"label", "main"}};
const Json kWebviewMain = {{"kind", "Webview"}, {"label", "main"}};
const Json kAny = {{"kind", "Any"}};

TEST_F(EventAppTest, ListenThenEmitRoundTrip) {
    // The handler 4000000000 is above 2147483647, the largest signed 32-bit value, but fits u32.
    // Were it narrowed to a signed type anywhere on the way, the number in the registration script
    // would come out negative.
    auto answer = call("listen", {{"event", "chat:message"}, {"target", kAny}, {"handler", 4000000000u}});
    ASSERT_TRUE(answer && !answer->is_error()) << AppFixture::value(answer);
    auto id = Json::parse(answer->data()).get<ListenerId>();
    // The registration is evaluated in the page before the id is answered.
    ASSERT_EQ(page().evaluated.size(), 1u);
    EXPECT_NE(page().evaluated[0].find("handlerId: 4000000000"), std::string::npos);
    page().evaluated.clear();

    // Each pair holds the arguments and the payload text expected in the script. A missing payload
    // and an explicit null both give "null". Object members come out sorted, so "n" precedes
    // "text" although it was given second. The apostrophe stays as it is, because the payload is
    // not inside the script's single quotes, and U+2028 is written raw, not as an escape.
    const std::pair<Json, std::string> payloads[] = {
        {Json::object(), "null"},  // no payload member
        {{{"payload", nullptr}}, "null"},
        {{{"payload", {{"text", "it's \"here\""}, {"n", 1.5}}}}, R"({"n":1.5,"text":"it's \"here\""})"},
        {{{"payload", "\u2028"}}, "\"\u2028\""},
    };
    // The pair is taken by copy, so the event name can be added to the arguments without touching
    // the constant table.
    for (auto [args, payload_text] : payloads) {
        args["event"] = "chat:message";
        auto emitted = call("emit", args);
        ASSERT_TRUE(emitted && !emitted->is_error()) << AppFixture::value(emitted);
        // A command with nothing to return still answers, with JSON null.
        EXPECT_EQ(emitted->data(), "null");
        EXPECT_EQ(last_script(), delivery("chat:message", payload_text, ids_text({id}))) << args.dump();
    }

    page().evaluated.clear();
    auto emitted = call("emit_to", {{"target", {{"kind", "App"}}}, {"event", "chat:message"}, {"payload", 1}});
    ASSERT_TRUE(emitted && !emitted->is_error()) << AppFixture::value(emitted);
    EXPECT_EQ(last_script(), delivery("chat:message", "1", ids_text({id})));  // Any hears everything
}

TEST_F(EventAppTest, EmitToSelectsByTargetAndUnlistenStopsDelivery) {
    // All three listeners belong to the main page; the target only selects which events they hear.
    // That is why one may name a window "other" that this test never creates.
    auto on_window = listen("e", kWindowMain);
    auto on_webview = listen("e", kWebviewMain);
    auto on_other = listen("e", {{"kind", "Window"}, {"label", "other"}});

    auto emitted = call("emit_to", {{"target", {{"kind", "AnyLabel"}, {"label", "main"}}}, {"event", "e"}});
    ASSERT_TRUE(emitted && !emitted->is_error()) << AppFixture::value(emitted);
    // AnyLabel matches by label whatever the kind, so both the window and the web view listener
    // are selected and share one script, in the order they were registered.
    EXPECT_EQ(last_script(), delivery("e", "null", ids_text({on_window, on_webview})));

    page().evaluated.clear();
    auto unlistened = call("unlisten", {{"event", "e"}, {"eventId", on_window}});
    ASSERT_TRUE(unlistened && !unlistened->is_error()) << AppFixture::value(unlistened);
    EXPECT_EQ(unlistened->data(), "null");
    EXPECT_TRUE(page().evaluated.empty());  // unlisten does not talk to the page

    ASSERT_TRUE(call("emit", {{"event", "e"}}));
    // A plain emit ignores targets, so the listener for "other" is served as well, and the removed
    // id is missing.
    EXPECT_EQ(last_script(), delivery("e", "null", ids_text({on_webview, on_other})));
}

TEST_F(EventAppTest, BadArgumentsFailTheCallAndRecordNothing) {
    const std::string names = "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
    const std::string kinds = "expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`";
    struct Case {
        std::string command;
        Json args;
        std::string text;
    };
    // Apart from the part under test, the arguments are mostly valid, so the text points at one
    // cause. Strings holding digits are not converted: handler "1" is a type error. So is 1.5,
    // while -1 is a value error. A refused name is quoted in escaped form, so a real tab in the
    // name appears as a backslash and a "t" in the message.
    const Case cases[] = {
        {"listen", {{"event", "a b"}, {"target", kAny}, {"handler", 1}},
         "invalid args `event` for command `listen`: " + names + "\"a b\""},
        {"listen", {{"event", "x.\"y\""}, {"target", kAny}, {"handler", 1}},
         "invalid args `event` for command `listen`: " + names + R"("x.\"y\"")"},
        {"listen", {{"event", 5}, {"target", kAny}, {"handler", 1}},
         "invalid args `event` for command `listen`: invalid type: integer `5`, expected a string"},
        {"listen", {{"event", "e"}, {"target", {{"kind", "Foo"}}}, {"handler", 1}},
         "invalid args `target` for command `listen`: unknown variant `Foo`, " + kinds},
        {"listen", {{"event", "e"}, {"target", {{"kind", "WebviewWindow"}}}, {"handler", 1}},
         "invalid args `target` for command `listen`: missing field `label`"},
        {"listen", {{"event", "e"}, {"handler", 1}},
         "invalid args `target` for command `listen`: command listen missing required key target"},
        {"listen", {{"event", "e"}, {"target", kAny}, {"handler", "1"}},
         "invalid args `handler` for command `listen`: invalid type: string \"1\", expected u32"},
        {"listen", {{"event", "e"}, {"target", kAny}, {"handler", -1}},
         "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
        {"listen", {{"event", "e"}, {"target", kAny}, {"handler", 1.5}},
         "invalid args `handler` for command `listen`: invalid type: floating point `1.5`, expected u32"},
        {"listen", {{"event", "e"}, {"target", kAny}},
         "invalid args `handler` for command `listen`: command listen missing required key handler"},
        {"unlisten", {{"event", "e"}, {"eventId", "0"}},
         "invalid args `eventId` for command `unlisten`: invalid type: string \"0\", expected u32"},
        {"unlisten", {{"event", "e e"}, {"eventId", 0}},
         "invalid args `event` for command `unlisten`: " + names + "\"e e\""},
        {"emit", {{"payload", 1}}, "invalid args `event` for command `emit`: command emit missing required key event"},
        {"emit", {{"event", "tab\there"}}, "invalid args `event` for command `emit`: " + names + R"("tab\there")"},
        {"emit_to", {{"target", "main"}, {"event", "e"}},
         "invalid args `target` for command `emit_to`: invalid type: string \"main\", expected internally "
         "tagged enum EventTarget"},
        {"emit_to", {{"target", {{"kind", "Window"}, {"label", 1}}}, {"event", "e"}},
         "invalid args `target` for command `emit_to`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        ASSERT_TRUE(answer) << c.args.dump();
        EXPECT_TRUE(answer->is_error()) << c.args.dump();
        EXPECT_EQ(AppFixture::value(answer), c.text);
    }
    // A refused listen must not leave a registration script in the page either.
    EXPECT_TRUE(page().evaluated.empty());
    // No listener was recorded by the failed listens.
    ASSERT_TRUE(call("emit", {{"event", "e"}}));
    // The failed listens that had a valid name used "e", so a listener recorded by mistake would
    // be served by this emit.
    EXPECT_TRUE(page().evaluated.empty());
}

TEST_F(EventAppTest, RawBytesBodyIsAnArgumentError) {
    // The call helper takes JSON only, so the request is built first and its body replaced with
    // raw bytes before sending.
    auto request = m_app.request("plugin:event|emit");
    request.body = RawBytes{"abc"};
    auto raw = m_app.send(std::move(request));
    EXPECT_EQ(AppFixture::value(raw),
              "invalid args `event` for command `emit`: command emit expected a value for key event but the IPC "
              "call used a bytes payload");
}

TEST_F(EventAppTest, WindowEventsReachListenersOnTheWindowWithTheirPayloads) {
    struct Case {
        std::string event;
        shell::WindowEvent raised;
        std::string payload;
    };
    // The two Focused values turn into two different event names, and the theme event comes twice,
    // once for each theme. Sizes keep width before height, unlike page payloads, whose members are
    // sorted; the comparison is textual, so this order matters.
    const Case cases[] = {
        {"bridge://resize", shell::Resized{{1280, 720}}, R"({"width":1280,"height":720})"},
        {"bridge://move", shell::Moved{{-40, 25}}, R"({"x":-40,"y":25})"},
        {"bridge://focus", shell::Focused{true}, "null"},
        {"bridge://blur", shell::Focused{false}, "null"},
        {"bridge://scale-change", shell::ScaleChanged{2.0, {1800, 1280}},
         R"({"scaleFactor":2.0,"size":{"width":1800,"height":1280}})"},
        {"bridge://theme-changed", shell::ThemeChanged{shell::Theme::Dark}, R"("dark")"},
        {"bridge://theme-changed", shell::ThemeChanged{shell::Theme::Light}, R"("light")"},
    };
    for (const auto& c : cases) {
        auto on_window = listen(c.event, kWindowMain);
        auto on_webview_window = listen(c.event, {{"kind", "WebviewWindow"}, {"label", "main"}});
        auto on_any = listen(c.event, kAny);
        // Not reached by a window's own events: the web view and the bare label.
        auto on_webview = listen(c.event, kWebviewMain);
        auto on_label = listen(c.event, {{"kind", "AnyLabel"}, {"label", "main"}});

        window().raise(c.raised);
        // The three selected listeners share a single script. The two unselected ones would show
        // up as extra ids in it.
        ASSERT_EQ(page().evaluated.size(), 1u) << c.event;
        EXPECT_EQ(page().evaluated[0], delivery(c.event, c.payload, ids_text({on_window, on_webview_window, on_any})));
        page().evaluated.clear();
        // The theme event has two rows, so listeners left from the first would add their ids to
        // the script expected in the second.
        for (auto id : {on_window, on_webview_window, on_any, on_webview, on_label})
            ASSERT_TRUE(call("unlisten", {{"event", c.event}, {"eventId", id}}));
    }
}

TEST_F(EventAppTest, DragEventsGoToEverythingLabelledWithTheWindow) {
    struct Case {
        std::string event;
        shell::WindowEvent raised;
        std::string payload;
    };
    // Positions are written as floating point, so 20 becomes 20.0 and 3 becomes 3.0. The byte E9
    // on its own is not valid UTF-8 and is replaced by U+FFFD, which is the three bytes EF BF BD.
    const Case cases[] = {
        {"bridge://drag-enter", shell::DragEnter{{"/home/u/a b.txt", "/tmp/x"}, 10.5, 20},
         R"({"paths":["/home/u/a b.txt","/tmp/x"],"position":{"x":10.5,"y":20.0}})"},
        {"bridge://drag-over", shell::DragOver{3, 4.25}, R"({"position":{"x":3.0,"y":4.25}})"},
        // Paths are bytes on this system; ones that are not UTF-8 still make valid JSON.
        {"bridge://drag-drop", shell::DragDrop{{"/tmp/caf\xE9"}, 0, 0},
         "{\"paths\":[\"/tmp/caf\xEF\xBF\xBD\"],\"position\":{\"x\":0.0,\"y\":0.0}}"},
        {"bridge://drag-leave", shell::DragLeave{}, "null"},
    };
    for (const auto& c : cases) {
        auto on_webview = listen(c.event, kWebviewMain);
        auto on_window = listen(c.event, kWindowMain);
        // Neither this listener nor the next may be served: one has another label, the other is on
        // the application, and drag events are chosen by the window's label. Nothing is removed
        // after a round because each name occurs in one row only.
        listen(c.event, {{"kind", "Webview"}, {"label", "other"}});
        listen(c.event, {{"kind", "App"}});

        window().raise(c.raised);
        ASSERT_EQ(page().evaluated.size(), 1u) << c.event;
        EXPECT_EQ(page().evaluated[0], delivery(c.event, c.payload, ids_text({on_webview, on_window})));
        page().evaluated.clear();
    }
}

TEST_F(EventAppTest, CloseListenerOnTheWindowKeepsItOpenAndStillHearsTheRequest) {
    auto id = listen("bridge://close-requested", kWindowMain);
    // The request is reported to the page but goes no further while a listener on this window
    // exists; both the window and the application stay alive.
    window().request_close();
    EXPECT_FALSE(window().destroyed);
    EXPECT_FALSE(m_app.platform.exit_status.has_value());
    EXPECT_EQ(last_script(), delivery("bridge://close-requested", "null", ids_text({id})));

    // Once the page gives the listener up, the close goes through. (The
    // native window is freed then, so only the tables are looked at.)
    ASSERT_TRUE(call("unlisten", {{"event", "bridge://close-requested"}, {"eventId", id}}));
    window().request_close();
    EXPECT_FALSE(m_app.app->registry().has_window("main"));
    // With the window gone the application ends, and does so with status 0.
    EXPECT_EQ(m_app.platform.exit_status, 0);
}

TEST_F(EventAppTest, CloseListenerOnAnyHearsTheRequestButDoesNotPreventIt) {
    listen("bridge://close-requested", kAny);
    // The page goes with its window, so a native listener stands in to see what was emitted.
    std::vector<std::string> emitted;
    // Both names are recorded to show the order: the request is emitted first, the destruction
    // after it. These listeners are on Any as well, so they do not hold the window open
    // themselves.
    for (auto name : {"bridge://close-requested", "bridge://destroyed"})
        ASSERT_TRUE(m_hub.listen_native(name, EventTarget::any(),
                                        [&](const Event& e) { emitted.emplace_back(e.name); }));
    // From here on the page's script list must not be read, since the page goes with the window.
    window().request_close();
    EXPECT_FALSE(m_app.app->registry().has_window("main"));
    EXPECT_EQ(m_app.platform.exit_status, 0);
    EXPECT_EQ(emitted, (std::vector<std::string>{"bridge://close-requested", "bridge://destroyed"}));
}

TEST_F(EventAppTest, CreationEventsGoToAllListeners) {
    auto window_any = listen("bridge://window-created", kAny);
    auto window_app = listen("bridge://window-created", {{"kind", "App"}});
    auto webview_any = listen("bridge://webview-created", kAny);
    // The emitter is called directly with a label that no window here has, which is enough because
    // it only reports the creation.
    m_emitter.on_window_created("second");
    m_emitter.on_webview_created("second");
    // One script for each event, in the order of the calls. Listeners on Any and on App are both
    // selected, and a listener for one of the names does not hear the other.
    ASSERT_EQ(page().evaluated.size(), 2u);
    EXPECT_EQ(page().evaluated[0],
              delivery("bridge://window-created", R"({"label":"second"})", ids_text({window_any, window_app})));
    EXPECT_EQ(page().evaluated[1], delivery("bridge://webview-created", R"({"label":"second"})", ids_text({webview_any})));
}

TEST_F(EventAppTest, GroupCarriesThePageScript) {
    // A group is looked up by the name between "plugin:" and the bar of a command key. The pointer
    // is checked before use because the lookup may find nothing.
    const CommandGroup* group = m_app.app->bridge().group("event");
    ASSERT_NE(group, nullptr);
    // Only the presence of these names in the script text is checked; the script is not run here.
    EXPECT_NE(group->page_script().find("'__BRIDGE_EVENT_INTERNALS__'"), std::string::npos);
    EXPECT_NE(group->page_script().find("unregisterListener"), std::string::npos);
}

}  // namespace
}  // namespace orvelin::bridge
