// Calls posted for a direct reply carry what a scheme request carries; the
// tests hold the two transports to the same answers on the same inputs.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_fixture.h"
#include "base/text.h"
#include "bridge/reply_transport.h"
#include "bridge/scheme_transport.h"

namespace orvelin::testing {
namespace {

using bridge::Json;

// One call as the page script writes it for both carriers.
struct PageCall {
    std::string command = "plugin:app|version";  // already percent-encoded, as on the URL
    std::string callback = "1";
    std::string error = "2";
    std::string key = AppFixture::kInvokeKey;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body = "{}";

    // The text the page script posts.
    std::string text() const {
        std::string text = std::string(1, shell::kCallMessageMark) + key + "\n" + command + "\n" + callback + "\n" +
                           error + "\n" + content_type + "\n" + std::to_string(headers.size()) + "\n";
        for (const auto& [name, value] : headers) text += name + "\n" + value + "\n";
        return text + body;
    }
};

// Calls of every kind the page can make, each with its own answer.
std::vector<std::pair<const char*, PageCall>> page_call_cases() {
    auto with = [](auto change) {
        PageCall call;
        change(call);
        return call;
    };
    const std::vector<std::pair<const char*, PageCall>> cases = {
        {"granted", PageCall{}},
        {"refused", with([](PageCall& c) { c.command = "plugin%3Awindow%7Cset_title"; })},
        {"absent group", with([](PageCall& c) { c.command = "plugin%3Atray%7Cnew"; })},
        {"no prefix", with([](PageCall& c) { c.command = "version"; })},
        {"arguments", with([](PageCall& c) {
             c.command = "plugin%3Apath%7Cjoin";
             c.body = R"({"paths":["a","..","b/c"]})";
         })},
        {"bad argument", with([](PageCall& c) {
             c.command = "plugin%3Apath%7Cnormalize";
             c.body = R"({"path":7})";
         })},
        {"raw payload", with([](PageCall& c) {
             c.command = "plugin%3Apath%7Cnormalize";
             c.content_type = "application/octet-stream";
             c.body = "1,2";
         })},
        {"empty JSON body", with([](PageCall& c) { c.body = ""; })},
        {"unparsable body", with([](PageCall& c) { c.body = R"({"a":"\ud800"})"; })},
        {"bad callback and unparsable body", with([](PageCall& c) {
             c.callback = "-1";
             c.body = "{";
         })},
        {"other content type", with([](PageCall& c) { c.content_type = "text/plain"; })},
        {"bad callback", with([](PageCall& c) { c.callback = "-1"; })},
        {"callback with plus", with([](PageCall& c) { c.callback = "+12"; })},
        {"bad error id", with([](PageCall& c) { c.error = "4294967296"; })},
        {"key not text", with([](PageCall& c) { c.key = "k\xc3\xa9y"; })},
        {"invalid UTF-8 in command", with([](PageCall& c) { c.command = "plugin%3Aapp%7C%FF"; })},
        {"channel header", with([](PageCall& c) {
             c.command = "plugin%3A__BRIDGE_CHANNEL__%7Cfetch";
             c.body = "null";
             c.headers = {{"bridge-channel-id", "4000000"}};
         })},
        {"channel header missing", with([](PageCall& c) {
             c.command = "plugin%3A__BRIDGE_CHANNEL__%7Cfetch";
             c.body = "null";
         })},
        {"the call's own fields win over the page's headers", with([](PageCall& c) {
             c.headers = {{"bridge-invoke-key", "wrong"}, {"content-type", "text/plain"}, {"origin", "https://x.org"}};
         })},
    };
    return cases;
}

class ReplyTransportTest : public ::testing::Test {
protected:
    // The reply the posted form of `call` gets, if one came.
    std::optional<std::string> post(const PageCall& call, const std::string& webview = "main") {
        auto log = std::make_shared<ReplierLog>();
        auto message = shell::CallMessage::of(call.text(), fixture.local_origin());
        fixture.app->bridge().handle_call_message({webview, "main"}, std::move(message),
                                                  std::make_unique<RecordingReplier>(log));
        fixture.platform.run_pending();
        if (log->replies.empty()) return std::nullopt;
        EXPECT_EQ(log->replies.size(), 1u);
        return log->replies.front();
    }

    // The response the same call gets as a POST to the scheme.
    std::optional<shell::HttpResponse> fetch(const PageCall& call) {
        shell::SchemeRequest request;
        request.scheme = "ipc";
        request.method = "POST";
        request.path = "/" + call.command;
        for (const auto& [name, value] : call.headers) request.headers.add(name, value);
        request.headers.set("Content-Type", call.content_type);
        request.headers.set("Bridge-Callback", call.callback);
        request.headers.set("Bridge-Error", call.error);
        request.headers.set("Bridge-Invoke-Key", call.key);
        request.headers.set("Origin", fixture.local_origin());
        request.body = call.body;
        std::vector<shell::HttpResponse> responses;
        fixture.app->bridge().handle_scheme_request({"main", "main"}, std::move(request),
                                                    std::make_unique<RecordingResponder>(responses));
        fixture.platform.run_pending();
        if (responses.empty()) return std::nullopt;
        return responses.front();
    }

    // The reply a page would get from the scheme response, in the reply's form.
    static std::string as_reply(const shell::HttpResponse& response) {
        auto type = response.headers.get("Content-Type").value_or("");
        if (type == "text/plain") return bridge::failure_reply(response.body);
        if (type == "application/octet-stream") return "b" + bridge::latin1_text_of_bytes(response.body);
        bool ok = response.headers.get("Bridge-Response") == "ok";
        return (ok ? "o" : "e") + response.body;
    }

    AppFixture fixture;
};

TEST_F(ReplyTransportTest, EveryCallGetsTheAnswerTheSchemeGives) {
    const auto cases = page_call_cases();
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        auto response = fetch(call);
        auto reply = post(call);
        ASSERT_TRUE(response.has_value());
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, as_reply(*response));
    }
    // Spot checks that the table above compares real answers.
    auto named = [&](std::string_view name) {
        for (const auto& [case_name, call] : cases)
            if (case_name == name) return call;
        ADD_FAILURE() << "no case " << name;
        return PageCall{};
    };
    EXPECT_EQ(*post(PageCall{}), "o\"0.34.24\"");
    EXPECT_EQ(*post(named("refused")), "e\"Command plugin:window|set_title not allowed by ACL\"");
    EXPECT_EQ(*post(named("other content type")), "tcontent type text/plain is not implemented");
}

TEST_F(ReplyTransportTest, TextsThePageScriptsNeverWriteAreRefused) {
    const std::string mark(1, shell::kCallMessageMark);
    for (const std::string& text :
         {std::string(), mark, std::string("key\na\n1\n2\napplication/json\n0\n{}"), mark + "key\na\n1\n2\napplication/json\n{}",
          mark + "key\na\n1\n2\napplication/json\n+0\n{}", mark + "key\na\n1\n2\napplication/json\n1\nx-name\n",
          mark + "key\na\n1\n2\napplication/json\n4294967295\n{}"}) {
        SCOPED_TRACE(text);
        auto log = std::make_shared<ReplierLog>();
        fixture.app->bridge().handle_call_message({"main", "main"}, shell::CallMessage::of(text, fixture.local_origin()),
                                                  std::make_unique<RecordingReplier>(log));
        ASSERT_EQ(log->replies.size(), 1u);
        EXPECT_EQ(log->replies[0], "tinvalid call message head");
    }
}

TEST_F(ReplyTransportTest, ACallFromAWebViewThatIsGoneFails) {
    auto reply = post(PageCall{}, "gone");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, "tfailed to acquire webview reference");
}

// A batch's reply taken apart as the page script does, lengths in UTF-16 units.
std::vector<std::string> split_batch_reply(std::string_view reply) {
    std::vector<std::string> replies;
    size_t at = 0;
    while (at < reply.size()) {
        size_t line_end = reply.find('\n', at);
        if (line_end == std::string_view::npos) {
            ADD_FAILURE() << "no length at " << at;
            break;
        }
        size_t units = std::stoul(std::string(reply.substr(at, line_end - at)));
        size_t end = line_end + 1;
        while (units > 0 && end < reply.size()) {
            auto c = static_cast<unsigned char>(reply[end]);
            size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            units -= length == 4 ? 2 : 1;
            end += length;
        }
        replies.emplace_back(reply.substr(line_end + 1, end - line_end - 1));
        at = end;
    }
    return replies;
}

// Calls posted together get, each in its place, the reply it gets alone; a
// dropped one an empty place. Answers beyond ASCII keep the lengths right.
TEST_F(ReplyTransportTest, ABatchGivesEachCallTheReplyItGetsAlone) {
    std::vector<PageCall> calls;
    for (const auto& [name, call] : page_call_cases()) calls.push_back(call);
    PageCall wide;
    wide.command = "plugin%3Apath%7Cjoin";
    wide.body = R"({"paths":["caf\u00e9","\ud834\udd1e","\u20ac"]})";
    calls.push_back(wide);
    PageCall wrong_key;
    wrong_key.key = "wrong";
    calls.insert(calls.begin() + 3, wrong_key);

    std::vector<std::string> expected;
    std::vector<shell::CallMessage> messages;
    for (const auto& call : calls) {
        expected.push_back(to_valid_utf8(post(call).value_or("")));
        messages.push_back(shell::CallMessage::of(call.text(), fixture.local_origin()));
    }
    auto log = std::make_shared<ReplierLog>();
    fixture.app->bridge().handle_call_batch({"main", "main"}, std::move(messages),
                                            std::make_unique<RecordingReplier>(log));
    fixture.platform.run_pending();
    ASSERT_EQ(log->replies.size(), 1u);
    EXPECT_EQ(split_batch_reply(log->replies[0]), expected);
    // Spot checks that the comparison above is of real replies.
    EXPECT_EQ(expected[3], "");
    EXPECT_EQ(expected.back(), "o\"caf\xc3\xa9/\xf0\x9d\x84\x9e/\xe2\x82\xac\"");
    EXPECT_EQ(log->replies[0].substr(0, 13), "10\no\"0.34.24\"");
    EXPECT_TRUE(fixture.webview().evaluated.empty());
}

TEST_F(ReplyTransportTest, ABatchFromAWebViewThatIsGoneFailsEveryCall) {
    std::vector<shell::CallMessage> messages;
    for (int i = 0; i < 2; ++i) messages.push_back(shell::CallMessage::of(PageCall{}.text(), fixture.local_origin()));
    auto log = std::make_shared<ReplierLog>();
    fixture.app->bridge().handle_call_batch({"gone", "main"}, std::move(messages),
                                            std::make_unique<RecordingReplier>(log));
    ASSERT_EQ(log->replies.size(), 1u);
    EXPECT_EQ(split_batch_reply(log->replies[0]),
              std::vector<std::string>(2, "tfailed to acquire webview reference"));
}

// A call with a wrong key is never answered: its replier is held, so the
// page's promise stays pending, until too many such calls are held.
TEST_F(ReplyTransportTest, AWrongKeyIsDroppedAndItsReplyHeldOpen) {
    PageCall wrong;
    wrong.key = "wrong";
    std::vector<std::shared_ptr<ReplierLog>> logs;
    for (size_t i = 0; i <= bridge::kMaxParkedRequests; ++i) {
        logs.push_back(std::make_shared<ReplierLog>());
        fixture.app->bridge().handle_call_message({"main", "main"}, shell::CallMessage::of(wrong.text(), fixture.local_origin()),
                                                  std::make_unique<RecordingReplier>(logs.back()));
    }
    fixture.platform.run_pending();
    for (const auto& log : logs) EXPECT_TRUE(log->replies.empty());
    EXPECT_TRUE(logs.front()->released);
    EXPECT_FALSE(logs[1]->released);
    EXPECT_FALSE(logs.back()->released);
    EXPECT_EQ(fixture.diagnostics.size(), logs.size());
    EXPECT_EQ(fixture.diagnostics.front().find(AppFixture::kInvokeKey), std::string::npos);
}

TEST(ReplyAnswers, TagTheText) {
    EXPECT_EQ(bridge::encode_reply_answer(bridge::Answer::json(Json{{"a", 1}})), R"(o{"a":1})");
    EXPECT_EQ(bridge::encode_reply_answer(bridge::Answer::error("no")), "e\"no\"");
    EXPECT_EQ(bridge::encode_reply_answer(bridge::Answer::bytes(std::string("A\x00\x7f\x80\xff", 5))),
              "bA" + std::string("\x00\x7f", 2) + "\xc2\x80\xc3\xbf");
}

// Lengths are a script's: a byte text's characters, one unit each; two for a
// character beyond U+FFFF; invalid UTF-8 written, and counted, as U+FFFD.
TEST(ReplyAnswers, ABatchReplyCountsWhatThePageCounts) {
    auto bytes = bridge::encode_reply_answer(bridge::Answer::bytes(std::string("\x00\x80\xff", 3)));
    EXPECT_EQ(bridge::encode_batch_reply({bytes, "", "o\"\xf0\x9d\x84\x9e\"", "tbad \xff"}),
              "4\n" + bytes + "0\n" + "5\no\"\xf0\x9d\x84\x9e\"" + "6\ntbad \xef\xbf\xbd");
    EXPECT_EQ(bridge::encode_batch_reply({}), "");
}

// Raw payloads arrive as the text TextDecoder("x-user-defined") makes of the
// bytes; every byte value comes back, and any other character is refused.
TEST(ReplyBodies, UserDefinedTextGivesBackEveryByte) {
    std::string all_bytes, text;
    for (int b = 0; b < 256; ++b) {
        all_bytes.push_back(static_cast<char>(b));
        unsigned code = b < 0x80 ? unsigned(b) : 0xF700u + unsigned(b);
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    EXPECT_EQ(bridge::bytes_of_user_defined_text(text), all_bytes);
    EXPECT_EQ(bridge::bytes_of_user_defined_text(""), "");
    EXPECT_EQ(bridge::bytes_of_user_defined_text("\xef\x9f\xbf"), "\xff");  // U+F7FF, the last
    for (std::string bad : {"\xc3\xa9",      // U+00E9
                            "\xef\x9d\xbf",  // U+F77F, below the range
                            "\xef\x9e",      // cut short
                            "\xef", "\xf0\x9d\x84\x9e", "\xff"})
        EXPECT_FALSE(bridge::bytes_of_user_defined_text(bad)) << bad;

    const std::string head = std::string(1, shell::kCallMessageMark) + "k\nversion\n1\n2\napplication/octet-stream\n0\n";
    auto request = bridge::scheme_request_of(shell::CallMessage::of(head + "\xc3\xa9", "https://x.org"));
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().text, "invalid call message body");
    request = bridge::scheme_request_of(shell::CallMessage::of(head + text, "https://x.org"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, all_bytes);
}

// Only a body past the small-body limit is offered to the filter; one it
// turns down is never copied out of the message, or decoded.
TEST(PostedBodies, ALargeBodyIsCopiedOnlyWhenTheFilterWantsIt) {
    const std::string head = std::string(1, shell::kCallMessageMark) + "k\nversion\n1\n2\napplication/json\n0\n";
    const std::string small(shell::kSmallBodyLimit, 'a'), large(shell::kSmallBodyLimit + 1, 'a');
    int asked = 0;
    auto filter = [&](bool wanted) {
        return [&asked, wanted](const shell::SchemeRequest& request) {
            ++asked;
            EXPECT_EQ(request.headers.get("Bridge-Invoke-Key"), "k");  // the head is read first
            return wanted;
        };
    };
    struct Case { const std::string* body; bool wanted; bool read; int asked; };
    for (auto [body, wanted, read, asks] : {Case{&small, false, true, 0}, Case{&large, true, true, 1},
                                            Case{&large, false, false, 1}}) {
        asked = 0;
        auto request = bridge::scheme_request_of(shell::CallMessage::of(head + *body, "https://x.org"), filter(wanted));
        ASSERT_TRUE(request);
        EXPECT_EQ(asked, asks);
        EXPECT_EQ(request->body_read, read);
        EXPECT_EQ(request->body, read ? *body : "");
    }
    // Even a raw body that is not valid is left alone when turned down.
    std::string raw_head = head;
    raw_head.replace(raw_head.find("application/json"), 16, "application/octet-stream");
    auto request = bridge::scheme_request_of(shell::CallMessage::of(raw_head + "\xc3\xa9" + large, "https://x.org"),
                                             filter(false));
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->body_read);
}

// A back end may hand over only the start of a long text. The whole of it is
// read only when the call can use its body, or when the start does not hold
// the whole description; the request is the one the whole text makes.
TEST(PostedBodies, ALongTextHandedOverInPartIsReadWholeOnlyWhenNeeded) {
    const std::string mark(1, shell::kCallMessageMark);
    const std::string json_head = mark + "k\nversion\n1\n2\napplication/json\n0\n";
    const std::string long_headers = mark + "k\nversion\n1\n2\napplication/json\n1\nx-long\n" +
                                     std::string(5000, 'h') + "\n";
    const std::string raw_head = mark + "k\nversion\n1\n2\napplication/octet-stream\n0\n";
    const std::string json_body = "[\"" + std::string(shell::kSmallBodyLimit + 10, 'a') + "\"]";
    std::string raw_body, raw_bytes;
    for (size_t i = 0; i < shell::kSmallBodyLimit + 10; ++i) {
        raw_body += i % 2 ? "\xef\x9f\xbf" : "b";  // U+F7FF is the byte 0xFF
        raw_bytes += i % 2 ? '\xff' : 'b';
    }
    struct Case {
        const char* name;
        std::string text;
        size_t start;  // bytes handed over at first
        std::optional<bool> wanted;  // no filter at all when empty
        bool read_whole;
        std::string body;
    };
    const Case cases[] = {
        {"json, wanted", json_head + json_body, 1000, true, true, json_body},
        {"json, turned down", json_head + json_body, 1000, false, false, ""},
        {"json, no filter", json_head + json_body, 1000, std::nullopt, true, json_body},
        {"raw, wanted", raw_head + raw_body, 1000, true, true, raw_bytes},
        {"raw, turned down", raw_head + raw_body, 1000, false, false, ""},
        {"description past the start", long_headers + json_body, 1000, false, true, ""},
        {"start cut inside a character", raw_head + raw_body, raw_head.size() + 2, true, true, raw_bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0, asked = 0;
        auto whole = std::make_shared<const std::string>(c.text);
        shell::CallMessage message{std::string_view(*whole).substr(0, c.start), "https://x.org", whole,
                                   [&reads, whole] {
                                       ++reads;
                                       return std::string_view(*whole);
                                   }};
        bridge::LargeBodyFilter filter;
        if (c.wanted) filter = [&asked, wanted = *c.wanted](const shell::SchemeRequest&) {
            ++asked;
            return wanted;
        };
        auto request = bridge::scheme_request_of(message, filter);
        ASSERT_TRUE(request);
        EXPECT_EQ(reads, c.read_whole ? 1 : 0);
        EXPECT_EQ(asked, c.wanted ? 1 : 0);
        EXPECT_EQ(request->body_read, !c.body.empty());
        EXPECT_EQ(request->body, c.body);
        EXPECT_EQ(request->headers.get("Bridge-Invoke-Key"), "k");
    }
    // The call reads a JSON body where it lies, in the whole text.
    auto whole = std::make_shared<const std::string>(json_head + json_body);
    auto call = bridge::call_request_of({std::string_view(*whole).substr(0, 1000), "https://x.org", whole,
                                         [whole] { return std::string_view(*whole); }},
                                        [](const shell::SchemeRequest&) { return true; });
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<Json>(call->body), Json::parse(json_body));

    // A start that is not a call message gets the same failure as a whole text.
    auto junk = std::make_shared<const std::string>("no mark" + std::string(shell::kSmallBodyLimit + 10, 'x'));
    auto request = bridge::scheme_request_of(
        {std::string_view(*junk).substr(0, 100), "https://x.org", junk, [junk] { return std::string_view(*junk); }});
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().text, "invalid call message head");
}

}  // namespace
}  // namespace orvelin::testing

namespace orvelin::testing {
namespace {

// Before a large scheme body is read, the bridge says whether it can change
// the answer; a request delivered without its body gets the answer it would
// have got with it.
TEST(SchemeBodies, OnlyCallsThatCanRunAskForTheirBody) {
    AppFixture fixture;
    auto head = [&](std::string path, std::string key = AppFixture::kInvokeKey,
                    std::optional<std::string> origin = std::nullopt) {
        shell::SchemeRequest request;
        request.scheme = "ipc";
        request.method = "POST";
        request.path = std::move(path);
        request.headers.add("Content-Type", "application/json");
        request.headers.add("Bridge-Invoke-Key", std::move(key));
        request.headers.add("Origin", origin.value_or(fixture.local_origin()));
        request.headers.add("Bridge-Callback", "1");
        request.headers.add("Bridge-Error", "2");
        return request;
    };
    auto& bridge = fixture.app->bridge();
    const bridge::Caller main{"main", "main"};
    EXPECT_TRUE(bridge.wants_scheme_body(main, head("/plugin%3Aimage%7Cnew")));
    EXPECT_FALSE(bridge.wants_scheme_body(main, head("/plugin%3Aimage%7Cnew", "wrong")));
    EXPECT_FALSE(bridge.wants_scheme_body(main, head("/plugin%3Aimage%7Cnew", AppFixture::kInvokeKey,
                                                     "https://elsewhere.example")));
    EXPECT_FALSE(bridge.wants_scheme_body(main, head("/plugin%3Awindow%7Cset_title")));
    EXPECT_FALSE(bridge.wants_scheme_body(main, head("/version")));
    auto no_key = head("/plugin%3Aimage%7Cnew");
    no_key.headers.remove("Bridge-Invoke-Key");
    EXPECT_FALSE(bridge.wants_scheme_body(main, no_key));

    std::vector<shell::HttpResponse> responses;
    auto send_unread = [&](shell::SchemeRequest request) {
        request.body_read = false;
        bridge.handle_scheme_request(main, std::move(request), std::make_unique<RecordingResponder>(responses));
        fixture.platform.run_pending();
    };
    send_unread(head("/plugin%3Awindow%7Cset_title"));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].body, "\"Command plugin:window|set_title not allowed by ACL\"");
    send_unread(head("/plugin%3Aimage%7Cnew", "wrong"));
    EXPECT_EQ(responses.size(), 1u);  // dropped
    EXPECT_EQ(fixture.diagnostics.size(), 1u);
    // A call that could run never runs without its body.
    send_unread(head("/plugin%3Aimage%7Cnew"));
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[1].status, 500);
    EXPECT_EQ(responses[1].body, "failed to read request body");
}

}  // namespace
}  // namespace orvelin::testing
