/*
 * Checks which listeners an emit reaches and how targets are read from and written to JSON. The
 * first test runs reaches() over a table of emits crossed with one fixed list of listeners. The
 * other two feed JSON to read_event_target, one expecting a target back and one expecting an exact
 * error text. Targets are compared by value, so both kind and label must match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/events/event_target.h"

namespace orvelin::bridge {
namespace {

// Every emit kind against every listener kind: `reached` lists the listener
// targets (out of kListeners) that the emit must reach.
TEST(EventTarget, SelectionMatrix) {
    // Each kind that carries a label is listed under two labels, so a rule that looked at the kind
    // alone or at the label alone would give a wrong result in some row.
    const std::vector<EventTarget> kListeners = {
        EventTarget::any(),
        EventTarget::app(),
        EventTarget::any_label("main"),
        EventTarget::any_label("other"),
        EventTarget::window("main"),
        EventTarget::window("other"),
        EventTarget::webview("main"),
        EventTarget::webview("other"),
        EventTarget::webview_window("main"),
        EventTarget::webview_window("other"),
    };
    const auto any = EventTarget::any();
    const auto app = EventTarget::app();
    const auto any_label = EventTarget::any_label("main");
    const auto window = EventTarget::window("main");
    const auto webview = EventTarget::webview("main");
    const auto webview_window = EventTarget::webview_window("main");
    const auto other_any_label = EventTarget::any_label("other");
    const auto other_window = EventTarget::window("other");
    const auto other_webview = EventTarget::webview("other");
    const auto other_webview_window = EventTarget::webview_window("other");

    struct Case {
        std::string name;
        EmitTarget emit;
        std::vector<EventTarget> reached;
    };
    // An emit to window "main" reaches the Any listener, AnyLabel "main" and Window "main", but
    // not WebviewWindow "main". WindowEvents "main" differs in both respects: it reaches
    // WebviewWindow "main" and passes over AnyLabel "main". The Any listener is reached in each
    // row.
    const Case cases[] = {
        {"emit (Any)", any, kListeners},
        {"App", app, {any, app}},
        {"AnyLabel main", any_label, {any, any_label, window, webview, webview_window}},
        {"AnyLabel other", other_any_label,
         {any, other_any_label, other_window, other_webview, other_webview_window}},
        {"Window main", window, {any, any_label, window}},
        {"Webview main", webview, {any, any_label, webview}},
        {"WebviewWindow main", webview_window, {any, any_label, webview_window}},
        {"Window other", other_window, {any, other_any_label, other_window}},
        {"window events of main", WindowEvents{"main"}, {any, window, webview_window}},
        {"window events of other", WindowEvents{"other"}, {any, other_window, other_webview_window}},
        // Labels are compared byte for byte.
        {"Window Main", EventTarget::window("Main"), {any}},
        {"AnyLabel empty", EventTarget::any_label(""), {any}},
    };
    // A listener missing from `reached` must not be reached, so each row checks all ten listeners
    // and catches extra deliveries as well as lost ones.
    for (const auto& c : cases) {
        for (const auto& listener : kListeners) {
            bool expected = std::find(c.reached.begin(), c.reached.end(), listener) != c.reached.end();
            EXPECT_EQ(reaches(c.emit, listener), expected)
                << c.name << " -> listener " << to_json(listener).dump();
        }
    }
}

TEST(EventTarget, ReadsEveryKindAndWritesKindFirst) {
    // Members a kind has no use for are ignored, such as a label on App or an extra key on
    // WebviewWindow. An empty label is still a label and is accepted.
    const std::vector<std::pair<Json, EventTarget>> cases = {
        {{{"kind", "Any"}}, EventTarget::any()},
        {{{"kind", "App"}, {"label", "ignored"}}, EventTarget::app()},
        {{{"kind", "AnyLabel"}, {"label", "main"}}, EventTarget::any_label("main")},
        {{{"kind", "Window"}, {"label", "main"}}, EventTarget::window("main")},
        {{{"kind", "Webview"}, {"label", ""}}, EventTarget::webview("")},
        {{{"kind", "WebviewWindow"}, {"label", "main"}, {"extra", 1}}, EventTarget::webview_window("main")},
    };
    for (const auto& [json, expected] : cases) {
        auto target = read_event_target(json);
        // Stops the test on a failed read, because the next line dereferences the target.
        ASSERT_TRUE(target) << json.dump() << ": " << target.error().text;
        EXPECT_EQ(*target, expected) << json.dump();
    }
    // Compared as text because the order of the members matters here. Any is written without a
    // label member.
    EXPECT_EQ(to_json(EventTarget::window("main")).dump(), R"({"kind":"Window","label":"main"})");
    EXPECT_EQ(to_json(EventTarget::any()).dump(), R"({"kind":"Any"})");
}

TEST(EventTarget, RefusesMalformedTargetsWithReasons) {
    // Kind names are case sensitive, so "window" is an unknown variant. A label that is absent
    // gives "missing field", while one that is present but null gives a type error.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"kind", "Foo"}},
         "unknown variant `Foo`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {{{"kind", "window"}, {"label", "main"}},
         "unknown variant `window`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {{{"kind", "Window"}}, "missing field `label`"},
        {{{"kind", "AnyLabel"}, {"label", nullptr}}, "invalid type: null, expected a string"},
        {{{"kind", "Webview"}, {"label", 3}}, "invalid type: integer `3`, expected a string"},
        {{{"label", "main"}}, "missing field `kind`"},
        {{{"kind", 1}}, "invalid type: integer `1`, expected variant identifier"},
        {"Window", "invalid type: string \"Window\", expected internally tagged enum EventTarget"},
        {Json::array(), "invalid type: sequence, expected internally tagged enum EventTarget"},
    };
    for (const auto& [json, reason] : cases) {
        auto target = read_event_target(json);
        ASSERT_FALSE(target) << json.dump();
        EXPECT_EQ(target.error().text, reason) << json.dump();
    }
}

}  // namespace
}  // namespace orvelin::bridge
