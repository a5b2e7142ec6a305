/*
 * Tests the event hub directly on a registry with two headless web views, without an application
 * or commands in between. Listening from a page evaluates a registration script there and gives
 * out an id. Emitting selects listeners by name and target, then evaluates one script in each page
 * concerned or calls the native listeners in process. Page and native listeners draw ids from one
 * counter starting at 0, and several tests depend on the exact values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bridge/events/event_hub.h"
#include "bridge/events/event_name.h"
#include "platform/headless/headless_platform.h"
#include "shell/registry.h"

namespace orvelin::bridge {
namespace {

// Expected script for one page. Payload and ids are finished JSON text and are inserted as given.
std::string delivery(std::string_view event, std::string_view payload, std::string_view ids) {
    return "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && fn({event: '" +
           std::string(event) + "', payload: " + std::string(payload) + "}, " + std::string(ids) + ") })()";
}

class EventHubTest : public ::testing::Test {
protected:
    // Only web views are registered, under the same label for both arguments. A test that needs a
    // window entry adds it itself.
    EventHubTest() {
        m_registry.add_webview("main", "main", &main_view);
        m_registry.add_webview("other", "other", &other_view);
    }

    ListenerId listen(headless::HeadlessWebView& view, std::string_view event, const EventTarget& target,
                      uint32_t handler = 7) {
        // The label is found from the address of the view, so any view other than main_view is
        // taken for "other".
        std::string label = &view == &main_view ? "main" : "other";
        auto id = hub.listen(label, event, target, handler);
        EXPECT_TRUE(id) << (id ? "" : id.error().text);
        // The first id given out is 0 as well, so a failure is told by the expectation above and
        // not by this value.
        return id ? *id : 0;
    }

    // Usually called after the listens, so that registration scripts are not counted as
    // deliveries.
    void clear() {
        main_view.evaluated.clear();
        other_view.evaluated.clear();
    }

    // The registry is given pointers to these views and the hub a reference to the registry.
    // Declared in this order, each is destroyed after the ones that use it.
    headless::HeadlessWebView main_view;
    headless::HeadlessWebView other_view;
    shell::Registry m_registry;
    EventHub hub{m_registry};
};

TEST_F(EventHubTest, ListenEvaluatesTheRegistrationInTheCallingPage) {
    // The listener is on window "main" but the call comes from the page "other". The script has to
    // go to the caller, since that page holds the handler.
    auto id = listen(other_view, "bridge://resize", EventTarget::window("main"), 42);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(main_view.evaluated.empty());
    ASSERT_EQ(other_view.evaluated.size(), 1u);
    const std::string& script = other_view.evaluated[0];
    // The registry object and its per-name member, both without prototype, then the entry.
    EXPECT_NE(script.find("'__internal_unstable_listeners_object_id__'"), std::string::npos);
    // With an ordinary object, a permitted name such as "toString" would seem to be registered
    // already, through the prototype.
    EXPECT_NE(script.find("Object.create(null)"), std::string::npos);
    EXPECT_NE(script.find("const eventName = \"bridge://resize\""), std::string::npos);
    EXPECT_NE(script.find("Object.defineProperty(registry[eventName], \"0\""), std::string::npos);
    EXPECT_NE(script.find(R"(value: { target: {"kind":"Window","label":"main"}, handlerId: 42 })"),
              std::string::npos);
    // A property made with defineProperty cannot be deleted unless it is configurable, so without
    // this the page could not remove the entry later.
    EXPECT_NE(script.find("configurable: true"), std::string::npos);
    EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
}

TEST_F(EventHubTest, PlaceholderLookingNamesAndLabelsAreWrittenAsGiven) {
    // Name and label look like the template's own placeholders. If the template were filled by one
    // replacement after another, the name just inserted would itself be replaced by the target's
    // JSON, and the label by 5.
    listen(main_view, "__TEMPLATE_target__", EventTarget::window("__TEMPLATE_handler__"), 5);
    const std::string& script = main_view.evaluated.at(0);
    EXPECT_NE(script.find("const eventName = \"__TEMPLATE_target__\""), std::string::npos);
    EXPECT_NE(script.find(R"({"kind":"Window","label":"__TEMPLATE_handler__"}, handlerId: 5 })"),
              std::string::npos);
}

TEST_F(EventHubTest, DeliveryScriptIsExactAndIdsAreGroupedPerPage) {
    // The ids are 0, 1 and 2 for "tick" and 3 for "tock". The emit below must therefore give the
    // main page [0,1] and the other page [2], with 3 in neither.
    auto a = listen(main_view, "tick", EventTarget::any());
    auto b = listen(main_view, "tick", EventTarget::app());
    auto c = listen(other_view, "tick", EventTarget::any());
    listen(other_view, "tock", EventTarget::any());
    clear();

    ASSERT_TRUE(hub.emit("tick", R"({"n":1,"s":"x'y"})"));
    ASSERT_EQ(main_view.evaluated.size(), 1u);
    EXPECT_EQ(main_view.evaluated[0], delivery("tick", R"({"n":1,"s":"x'y"})",
                                               "[" + std::to_string(a) + "," + std::to_string(b) + "]"));
    ASSERT_EQ(other_view.evaluated.size(), 1u);
    EXPECT_EQ(other_view.evaluated[0], delivery("tick", R"({"n":1,"s":"x'y"})", "[" + std::to_string(c) + "]"));
}

TEST_F(EventHubTest, EmitToServesOnlyPagesWithSelectedListeners) {
    auto on_main = listen(main_view, "e", EventTarget::webview("main"));
    listen(other_view, "e", EventTarget::webview("other"));
    // A page may listen for another window's label and then gets its events.
    auto spy = listen(other_view, "e", EventTarget::any_label("main"));
    clear();

    // The listener on web view "other" is not selected, so the script for that page carries the
    // spy's id alone.
    ASSERT_TRUE(hub.emit_to(EventTarget::webview("main"), "e", "null"));
    EXPECT_EQ(main_view.evaluated, std::vector<std::string>{delivery("e", "null", "[" + std::to_string(on_main) + "]")});
    EXPECT_EQ(other_view.evaluated, std::vector<std::string>{delivery("e", "null", "[" + std::to_string(spy) + "]")});

    clear();
    // No listener here is on Any or App, so nothing is selected. The emit still succeeds.
    ASSERT_TRUE(hub.emit_to(EventTarget::app(), "e", "null"));
    EXPECT_TRUE(main_view.evaluated.empty());
    EXPECT_TRUE(other_view.evaluated.empty());
}

TEST_F(EventHubTest, UnlistenStopsDeliveryWhereverTheIdIs) {
    auto kept = listen(main_view, "e", EventTarget::any());
    auto dropped = listen(other_view, "e", EventTarget::any());
    // Removal takes no page label: the name and the id are enough, even for a listener of another
    // page.
    hub.unlisten("e", dropped);
    hub.unlisten("e", 999);        // unknown ids are ignored
    hub.unlisten("other", kept);   // the id must be under the name given
    clear();

    ASSERT_TRUE(hub.emit("e", "1"));
    EXPECT_EQ(main_view.evaluated, std::vector<std::string>{delivery("e", "1", "[" + std::to_string(kept) + "]")});
    EXPECT_TRUE(other_view.evaluated.empty());
}

TEST_F(EventHubTest, PagesThatAreGoneAreSkippedAndListenThereFails) {
    listen(other_view, "e", EventTarget::any());
    auto alive = listen(main_view, "e", EventTarget::any());
    // The entry needs no native window, as only the registry's removal of the web view along with
    // it is of interest.
    m_registry.add_window("other", nullptr);
    m_registry.remove_window("other");  // takes its web view along
    ASSERT_EQ(m_registry.webview("other"), nullptr);
    clear();

    // The listener of the vanished page does not make the emit fail, nor does it keep the
    // remaining page from being served.
    ASSERT_TRUE(hub.emit("e", "null"));
    EXPECT_EQ(main_view.evaluated, std::vector<std::string>{delivery("e", "null", "[" + std::to_string(alive) + "]")});

    // The hub is called directly because the fixture's helper would count the expected failure
    // against the test.
    auto id = hub.listen("other", "e", EventTarget::any(), 1);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().text, "failed to acquire webview reference");
}

TEST_F(EventHubTest, InvalidNamesAreRefusedBeforeAnythingHappens) {
    // Names are written unescaped between single quotes in the delivery script, and the name check
    // is what makes that possible. A name like the one emitted next would end the string and the
    // call, and its rest would run as code.
    auto id = hub.listen("main", "a'b", EventTarget::any(), 1);
    ASSERT_FALSE(id);
    auto emitted = hub.emit("x'); alert(1); ('", "null");
    ASSERT_FALSE(emitted);
    EXPECT_EQ(emitted.error().text,
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: \"x'); alert(1); ('\"");
    EXPECT_FALSE(hub.listen_native("a b", EventTarget::any(), [](const Event&) {}));
    EXPECT_TRUE(main_view.evaluated.empty());
    // No id was spent on a refused listen.
    EXPECT_EQ(listen(main_view, "ok", EventTarget::any()), 0u);
}

TEST_F(EventHubTest, NativeListenersShareTheIdCounterAndTheSelection) {
    struct Seen {
        std::string name, payload;
        ListenerId id;
    };
    std::vector<Seen> seen;
    // The listener copies name and payload into strings of its own, so they can be compared after
    // the emit has returned.
    auto record = [&](const Event& e) { seen.push_back({std::string(e.name), std::string(e.payload_json), e.id}); };

    auto page = listen(main_view, "e", EventTarget::any());
    auto any = hub.listen_native("e", EventTarget::any(), record);
    auto on_window = hub.listen_native("e", EventTarget::window("main"), record);
    ASSERT_TRUE(any && on_window);
    EXPECT_EQ(page, 0u);
    EXPECT_EQ(*any, 1u);
    EXPECT_EQ(*on_window, 2u);
    // The page listener gets 3, after the two native ones took 1 and 2, so an id never stands for
    // both a page and a native listener here.
    EXPECT_EQ(listen(main_view, "e", EventTarget::any()), 3u);

    // Of the native listeners only the one on Any is selected by an emit to the application; the
    // one on the window is not.
    ASSERT_TRUE(hub.emit_to(EventTarget::app(), "e", "[1]"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, *any);
    EXPECT_EQ(seen[0].payload, "[1]");

    seen.clear();
    ASSERT_TRUE(hub.emit_to_window("main", "e", "null"));
    EXPECT_EQ(seen.size(), 2u);

    seen.clear();
    // Native listeners are removed by the same call as those of pages.
    hub.unlisten("e", *any);
    ASSERT_TRUE(hub.emit("e", "null"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, *on_window);
}

TEST_F(EventHubTest, NativeListenerMayUseTheHubWhileBeingCalled) {
    int calls = 0;
    // The listener removes itself and emits again from inside its own call. This works only if the
    // hub neither holds a plain lock nor walks its live list while calling listeners; otherwise it
    // would deadlock or continue from a removed entry.
    auto id = hub.listen_native("e", EventTarget::any(), [&](const Event& e) {
        ++calls;
        hub.unlisten("e", e.id);
        (void)hub.emit("nested", "null");
    });
    ASSERT_TRUE(id);
    ASSERT_TRUE(hub.emit("e", "null"));
    ASSERT_TRUE(hub.emit("e", "null"));
    // The first emit reached the listener, which then removed itself, so the second finds nobody.
    EXPECT_EQ(calls, 1);
}

TEST_F(EventHubTest, CloseIsPreventedOnlyByListenersOnTheWindowItself) {
    struct Case {
        EventTarget target;
        bool prevents;
    };
    // To prevent closing, a target must be of kind window or webview_window and carry the window's
    // own label. A matching label alone is not enough, as the webview and any_label rows show.
    const Case cases[] = {
        {EventTarget::window("main"), true},
        {EventTarget::webview_window("main"), true},
        {EventTarget::any(), false},
        {EventTarget::app(), false},
        {EventTarget::webview("main"), false},
        {EventTarget::any_label("main"), false},
        {EventTarget::window("other"), false},
        {EventTarget::webview_window("other"), false},
    };
    for (const auto& c : cases) {
        // A listener in any page counts, not only in the window's own.
        auto id = listen(other_view, kCloseRequestedEvent, c.target);
        EXPECT_EQ(hub.has_close_listener("main"), c.prevents) << to_json(c.target).dump();
        hub.unlisten(kCloseRequestedEvent, id);
        // This also proves that the listener is gone, so the next row starts without one.
        EXPECT_FALSE(hub.has_close_listener("main"));
    }
    // Another event name on the window does not count.
    listen(main_view, "bridge://close", EventTarget::window("main"));
    EXPECT_FALSE(hub.has_close_listener("main"));
}

TEST_F(EventHubTest, ConcurrentListenersGetDistinctIds) {
    std::vector<ListenerId> ids(4000);
    auto work = [&](size_t from) {
        // One thread fills the even slots and the other the odd ones. No slot is shared, so the
        // vector needs no lock.
        for (size_t i = from; i < ids.size(); i += 2) {
            auto id = hub.listen_native("e", EventTarget::any(), [](const Event&) {});
            ids[i] = id ? *id : 0;
            // Every third slot's listener is removed while both threads run. If freed ids were
            // given out again, duplicates would turn up below.
            if (i % 3 == 0) hub.unlisten("e", ids[i]);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // With 4000 distinct ids counted from 0, the largest must be 3999; a larger one would mean
    // that an id was skipped.
    EXPECT_EQ(ids.back(), ids.size() - 1);
}

}  // namespace
}  // namespace orvelin::bridge
