/*
 * Covers both directions of the message transport: parse_call_message turns a page's JSON text and
 * origin into a call, and answer_script, late_answer_script and script_value turn an answer into
 * script text to run in the page. The callback and error ids taken from the message choose which
 * function the script calls. The last test ties the two together by writing a parse error into a
 * console script.
 */
#include <gtest/gtest.h>

#include "bridge/message_transport.h"

namespace orvelin::bridge {
namespace {

TEST(CallMessage, ParsesAWholeMessage) {
    auto call = parse_call_message(
        R"({"cmd":"plugin:app|version","callback":1,"error":4294967295,"payload":{"a":1},)"
        R"("options":{"headers":{"X-One":"1"},"customProtocolIpcBlocked":true},"__BRIDGE_INVOKE_KEY__":"k"})",
        "https://app.orvelin.io/page");
    ASSERT_TRUE(call) << call.error().text;
    EXPECT_EQ(call->command_key, "plugin:app|version");
    // 4294967295 is the largest id that fits in a u32.
    EXPECT_EQ(call->error, 4294967295u);
    EXPECT_EQ(std::get<Json>(call->body)["a"], 1);
    // Sent as "X-One" and found as "x-one": header names are matched without regard to case.
    EXPECT_EQ(call->headers.get("x-one"), "1");
    EXPECT_EQ(call->origin, "https://app.orvelin.io/page");
    EXPECT_EQ(call->invoke_key, "k");
}

TEST(CallMessage, OptionsMayBeAbsentButEveryOtherFieldIsRequired) {
    // A null payload counts as present; only leaving the key out is an error.
    const std::string whole = R"({"cmd":"c","callback":1,"error":2,"payload":null,"__BRIDGE_INVOKE_KEY__":"k"})";
    ASSERT_TRUE(parse_call_message(whole, "o"));
    for (const char* field : {"cmd", "callback", "error", "payload", "__BRIDGE_INVOKE_KEY__"}) {
        auto message = Json::parse(whole);
        message.erase(field);
        auto call = parse_call_message(message.dump(), "o");
        ASSERT_FALSE(call) << field;
        EXPECT_NE(call.error().text.find(field), std::string::npos) << call.error().text;
    }
    // The ids -1 and 4294967296 lie just outside the u32 range, and a header value must be a
    // string.
    for (const char* bad : {"", "[]", "\"text\"", "{", R"({"cmd":1,"callback":1,"error":2,"payload":0,"__BRIDGE_INVOKE_KEY__":"k"})",
                            R"({"cmd":"c","callback":-1,"error":2,"payload":0,"__BRIDGE_INVOKE_KEY__":"k"})",
                            R"({"cmd":"c","callback":4294967296,"error":2,"payload":0,"__BRIDGE_INVOKE_KEY__":"k"})",
                            R"({"cmd":"c","callback":1,"error":2,"payload":0,"options":{"headers":{"a":1}},"__BRIDGE_INVOKE_KEY__":"k"})"})
        EXPECT_FALSE(parse_call_message(bad, "o")) << bad;
}

TEST(AnswerScript, CallsTheRightCallbackWithTheAnswer) {
    // Successful answers go to callback 7 and errors to 8, so the id in the script shows which way
    // an answer went.
    CallRequest call;
    call.callback = 7;
    call.error = 8;
    EXPECT_EQ(answer_script(call, Answer::json(Json{{"a", 1}})),
              R"(window.__BRIDGE_INTERNALS__.runCallback(7, {"a":1}))");
    EXPECT_EQ(answer_script(call, Answer::error("no")), R"(window.__BRIDGE_INTERNALS__.runCallback(8, "no"))");
    EXPECT_EQ(answer_script(call, Answer::bytes(std::string("\x00\xff", 2))),
              "window.__BRIDGE_INTERNALS__.runCallback(7, [0,255])");
    EXPECT_EQ(console_error_script("bad \"x\""), R"(console.error("bad \"x\""))");
    // Answered after its batch's reply, a directly answered call gets what
    // the reply would have given: raw bytes as an ArrayBuffer.
    EXPECT_EQ(late_answer_script(7, 8, Answer::bytes(std::string("\x00\xff", 2))),
              "window.__BRIDGE_INTERNALS__.runCallback(7, new Uint8Array([0,255]).buffer)");
    EXPECT_EQ(late_answer_script(7, 8, Answer::error("no")), answer_script(call, Answer::error("no")));
}

// Objects and arrays longer than 10240 bytes go through JSON.parse('...').
TEST(AnswerScript, LargeObjectsAreParsedNotEvaluated) {
    // The opening takes 6 characters and the closing 2, so the filler is size - 8 long: 10232
    // characters for a text of 10240.
    auto object_of_size = [](size_t size) {
        std::string text = "{\"a\":\"";
        text += std::string(size - text.size() - 2, 'x');
        return text + "\"}";
    };
    auto exact = object_of_size(10240);
    ASSERT_EQ(exact.size(), 10240u);
    EXPECT_EQ(script_value(exact), exact);

    auto over = object_of_size(10241);
    EXPECT_EQ(script_value(over), "JSON.parse('" + over + "')");

    // Strings stay as they are at any length tested here; only objects and arrays are wrapped.
    std::string long_string = "\"" + std::string(20000, 'y') + "\"";
    EXPECT_EQ(script_value(long_string), long_string);

    // The spaces before the closing bracket are valid JSON and push the text past the limit.
    // Inside the single-quoted script string the apostrophe needs a backslash, or it would end the
    // string early.
    std::string quoted = "[\"it's\",\"a\\\\b\"" + std::string(10240, ' ') + "]";
    auto escaped = script_value(quoted);
    EXPECT_EQ(escaped.substr(0, 24), R"(JSON.parse('["it\'s","a\)");
}

}  // namespace
}  // namespace orvelin::bridge

namespace orvelin::bridge {
namespace {

// Found by fuzzing: the parser's message quoted invalid UTF-8 from the page,
// and writing it into the console.error script threw.
TEST(CallMessage, AParseErrorQuotingInvalidBytesIsStillReported) {
    auto call = parse_call_message("{\"cmd\":\"x\",\"paylo\xff\xff\":1}", "o");
    ASSERT_FALSE(call);
    auto script = console_error_script(call.error().text);
    // rfind with position 0 is a prefix test. Only the start is checked, since the rest quotes the
    // parser's own message.
    EXPECT_EQ(script.rfind("console.error(\"", 0), 0u);
    // By default nlohmann's dump throws on invalid UTF-8, so building an error answer from such
    // text has to cope with it.
    EXPECT_NO_THROW((void)Answer::error("bad \xff byte"));
}

}  // namespace
}  // namespace orvelin::bridge
