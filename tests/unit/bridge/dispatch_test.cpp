/*
 * Checks what the bridge answers when a command is refused, unknown, malformed or sent with the
 * wrong key, using the application that AppFixture sets up. Calls enter by several routes: the
 * fixture's own call, dispatch itself, a scheme request and a script message. The answer is then
 * read where that route puts it: a callback, an HTTP response or a script evaluated in the page.
 * Error texts are compared whole, so changing their wording fails these tests.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "bridge/bridge.h"

namespace orvelin::testing {
namespace {

using bridge::Json;

TEST(Dispatch, RefusalsAndNotFoundTexts) {
    AppFixture fixture;
    const std::string remote = "https://elsewhere.example";
    struct Case {
        std::string key;
        bool local;
        std::string text;
    };
    // The text shows where a call stopped. A refusal quotes the full key, a missing plugin is
    // named alone, and a missing command loses its prefix, so "plugin:window|activity_name" gives
    // "activity_name". The key "version" appears twice: locally it is not found, but from the
    // remote origin it is refused before any lookup result is told.
    const Case cases[] = {
        {"plugin:window|set_title", true, "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:tray|new", true, "plugin tray not found"},
        {"plugin:tray|get_by_id", true, "plugin tray not found"},
        {"plugin:nothing|x", true, "Command plugin:nothing|x not allowed by ACL"},
        {"plugin:window", true, "Command plugin:window not allowed by ACL"},
        {"plugin:", true, "Command plugin: not allowed by ACL"},
        {"plugin:window|activity_name", true, "Command activity_name not found"},
        {"plugin:app|register_listener", true, "Command register_listener not found"},
        {"version", true, "Command version not found"},
        {"version", false, "Command version not allowed by ACL"},
        {"plugin:window|title", false, "Command plugin:window|title not allowed by ACL"},
    };
    for (const auto& c : cases) {
        auto answer = fixture.call(c.key, Json::object(), c.local ? std::nullopt : std::optional(remote));
        // The answer is dereferenced below, so a call left without one has to end the test here.
        ASSERT_TRUE(answer) << c.key;
        EXPECT_TRUE(answer->is_error()) << c.key;
        EXPECT_EQ(AppFixture::value(answer), c.text) << c.key;
    }
}

TEST(Dispatch, OtherWindowLabelsAreRefused) {
    AppFixture fixture;
    auto answer = fixture.call("plugin:window|title", Json::object(), std::nullopt, "main", "other");
    // This is the same text a remote origin gets, so the caller cannot tell from it which check
    // refused the call.
    EXPECT_EQ(AppFixture::value(answer), "Command plugin:window|title not allowed by ACL");
}

TEST(Dispatch, AWrongInvokeKeyIsDroppedWithOneLineAndNoKey) {
    AppFixture fixture;
    auto request = fixture.request("plugin:app|version");
    request.invoke_key = "wrong-key-wrong-key!";
    bool answered = false;
    // Calling dispatch directly gives access to its outcome; the callback is there to show that a
    // dropped call gets no answer, not even an error.
    auto outcome = fixture.app->bridge().dispatch(std::move(request), {"main", "main"},
                                                  [&](bridge::Answer) { answered = true; });
    EXPECT_EQ(outcome, bridge::Bridge::Outcome::Dropped);
    EXPECT_FALSE(answered);
    ASSERT_EQ(fixture.diagnostics.size(), 1u);
    // The diagnostic may say that the key was wrong, but must not reveal the expected one.
    EXPECT_EQ(fixture.diagnostics[0].find(AppFixture::kInvokeKey), std::string::npos);
}

TEST(Dispatch, KeysMatchOnlyWhenEqual) {
    EXPECT_TRUE(bridge::keys_match("abc", "abc"));
    // The pairs differ in the last character, then in length both ways. "ab" and "abcd" would pass
    // a comparison that stopped at the shorter string.
    EXPECT_FALSE(bridge::keys_match("abc", "abd"));
    EXPECT_FALSE(bridge::keys_match("abc", "ab"));
    EXPECT_FALSE(bridge::keys_match("abc", "abcd"));
    EXPECT_FALSE(bridge::keys_match("abc", ""));
}

TEST(Dispatch, SchemeRequestsByMethod) {
    AppFixture fixture;
    std::vector<shell::HttpResponse> responses;
    auto send = [&](std::string method) {
        shell::SchemeRequest request;
        request.scheme = "ipc";
        request.method = std::move(method);
        // Percent-decoded, %3A is ":" and %7C is "|", so the path carries the key
        // "plugin:app|register_listener".
        request.path = "/plugin%3Aapp%7Cregister_listener";
        request.headers.add("Content-Type", "application/json");
        request.headers.add("Bridge-Invoke-Key", AppFixture::kInvokeKey);
        request.headers.add("Origin", fixture.local_origin());
        request.headers.add("Bridge-Callback", "1");
        request.headers.add("Bridge-Error", "2");
        fixture.app->bridge().handle_scheme_request({"main", "main"}, std::move(request),
                                                   std::make_unique<RecordingResponder>(responses));
    };
    send("GET");
    send("OPTIONS");
    send("POST");
    // The responses are expected as soon as the calls return, with no pending work run first, and
    // in the order sent.
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[0].status, 405);
    EXPECT_EQ(responses[1].status, 200);
    // A failed command still has status 200. The failure is told by the Bridge-Response header,
    // and the body is the text as a JSON string, quotes included.
    EXPECT_EQ(responses[2].status, 200);
    EXPECT_EQ(responses[2].headers.get("Bridge-Response"), "error");
    EXPECT_EQ(responses[2].body, "\"Command register_listener not found\"");
}

TEST(Dispatch, MessageTransportAnswersByScript) {
    AppFixture fixture;
    auto& evaluated = fixture.webview().evaluated;
    evaluated.clear();
    Json message = {{"cmd", "plugin:app|register_listener"}, {"callback", 5}, {"error", 6},
                    {"payload", Json::object()}, {"__BRIDGE_INVOKE_KEY__", AppFixture::kInvokeKey}};
    // The last argument has a path after the origin. The call still counts as local, since the
    // answer is "not found" and not a refusal.
    fixture.app->bridge().handle_script_message({"main", "main"}, message.dump(), fixture.local_origin() + "/x");
    fixture.platform.run_pending();
    ASSERT_EQ(evaluated.size(), 1u);
    // The message gave 5 for success and 6 for failure, so the error text goes to callback 6.
    EXPECT_EQ(evaluated[0], R"(window.__BRIDGE_INTERNALS__.runCallback(6, "Command register_listener not found"))");

    evaluated.clear();
    fixture.app->bridge().handle_script_message({"main", "main"}, "{not json", fixture.local_origin());
    ASSERT_EQ(evaluated.size(), 1u);
    // Comparing rfind from position 0 with 0 tests for a prefix. Unparsable text yields no
    // callback id to answer, so the complaint goes to the page's console, here without running
    // pending work.
    EXPECT_EQ(evaluated[0].rfind("console.error(\"", 0), 0u) << evaluated[0];
}

TEST(Dispatch, ArgumentErrorTexts) {
    const bridge::CallBody bytes = bridge::RawBytes{"1,2"};
    bridge::Args from_bytes(bytes, "rgba");
    auto missing_bytes = from_bytes.required<uint32_t>("rid");
    EXPECT_EQ(missing_bytes.error().text,
              "invalid args `rid` for command `rgba`: command rgba expected a value for key rid but the IPC call "
              "used a bytes payload");

    // The two bad values fail differently: "x" has the wrong type, while -1 is an integer outside
    // the range of u32 and is reported as an invalid value.
    const bridge::CallBody json = Json{{"rid", "x"}, {"n", -1}};
    bridge::Args args(json, "size");
    EXPECT_EQ(args.required<uint32_t>("missing").error().text,
              "invalid args `missing` for command `size`: command size missing required key missing");
    EXPECT_EQ(args.required<uint32_t>("rid").error().text,
              "invalid args `rid` for command `size`: invalid type: string \"x\", expected u32");
    EXPECT_EQ(args.required<uint32_t>("n").error().text,
              "invalid args `n` for command `size`: invalid value: integer `-1`, expected u32");
    // There are two layers here: the outer one says that reading succeeded, the inner one that no
    // value was given. A missing optional argument is therefore no error.
    auto absent = args.optional<std::string>("label");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
}

}  // namespace
}  // namespace orvelin::testing
