/*
 * Checks both directions of the bridge's scheme transport: `parse_scheme_request` turning a
 * request into a call, and the functions that build responses. The parsing tests start from
 * `good_request`, change a header, the path or the body, and compare the resulting call or error
 * text. A call takes its command key from the path, its callback ids, key and origin from headers,
 * and its body in a form chosen by Content-Type. The last test covers status, headers and body of
 * command answers, the wrong-method response and the preflight response.
 */
#include <gtest/gtest.h>

#include "bridge/scheme_transport.h"

namespace orvelin::bridge {
namespace {

// A request that parses without error, so a test that changes one part knows what caused a
// failure. The two callback ids differ, 12 and 13, so that mixing them up would show. In the path,
// %3A stands for a colon and %7C for a vertical bar.
shell::SchemeRequest good_request() {
    shell::SchemeRequest request;
    request.scheme = "ipc";
    request.method = "POST";
    request.path = "/plugin%3Awindow%7Ctitle";
    request.headers.add("Content-Type", "application/json");
    request.headers.add("Bridge-Invoke-Key", "key");
    request.headers.add("Origin", "https://app.orvelin.io");
    request.headers.add("Bridge-Callback", "12");
    request.headers.add("Bridge-Error", "13");
    request.body = "{}";
    return request;
}

TEST(SchemeRequest, ParsesAGoodRequest) {
    auto call = parse_scheme_request(good_request());
    ASSERT_TRUE(call) << call.error().text;
    EXPECT_EQ(call->command_key, "plugin:window|title");
    EXPECT_EQ(call->callback, 12u);
    EXPECT_EQ(call->error, 13u);
    EXPECT_EQ(call->invoke_key, "key");
    EXPECT_EQ(call->origin, "https://app.orvelin.io");
    EXPECT_EQ(std::get<Json>(call->body), Json::object());
}

// Each failure, with the header changes that cause it. The checks run in a
// fixed order, so a request broken twice reports the earlier failure.
TEST(SchemeRequest, EveryFailureHasItsText) {
    struct Case {
        const char* header;
        std::optional<std::string> value;  // nullopt removes the header
        const char* text;
    };
    // Header values fail in two stages. Bytes outside visible ASCII, such as a newline, \x01 or an
    // accented letter, give "must be a string"; readable text that is no u32 gives "must be a
    // numeric string". The latter includes the empty value and a lone "+", which have no digits,
    // and 4294967296, one above the u32 maximum. The Origin "null", which browsers send for opaque
    // origins, is refused because it does not parse as a URL.
    const Case cases[] = {
        {"Content-Type", "nonsense", "unknown content type"},
        {"Content-Type", "text/plain", "content type text/plain is not implemented"},
        {"Bridge-Invoke-Key", std::nullopt, "missing Bridge-Invoke-Key header"},
        {"Bridge-Invoke-Key", "k\xc3\xa9y", "Bridge invoke key header value must be a string"},
        {"Origin", std::nullopt, "missing Origin header"},
        {"Origin", "caf\xc3\xa9", "Origin header value must be a string"},
        {"Origin", "not a url", "Origin header is not a valid URL"},
        {"Origin", "null", "Origin header is not a valid URL"},
        {"Bridge-Callback", std::nullopt, "missing Bridge-Callback header"},
        {"Bridge-Callback", "1\n", "Bridge callback header value must be a string"},
        {"Bridge-Callback", "-1", "Bridge callback header value must be a numeric string"},
        {"Bridge-Callback", "12a", "Bridge callback header value must be a numeric string"},
        {"Bridge-Callback", "", "Bridge callback header value must be a numeric string"},
        {"Bridge-Callback", "+", "Bridge callback header value must be a numeric string"},
        {"Bridge-Callback", "4294967296", "Bridge callback header value must be a numeric string"},
        {"Bridge-Error", std::nullopt, "missing Bridge-Error header"},
        {"Bridge-Error", "\x01", "Bridge error header value must be a string"},
        {"Bridge-Error", "x", "Bridge error header value must be a numeric string"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so a header removed or broken by one case does not affect the
        // next.
        auto request = good_request();
        if (c.value)
            request.headers.set(c.header, *c.value);
        else
            request.headers.remove(c.header);
        auto call = parse_scheme_request(request);
        ASSERT_FALSE(call) << c.header;
        EXPECT_EQ(call.error().text, c.text) << c.header << " = " << c.value.value_or("<absent>");
    }
}

TEST(SchemeRequest, CallbackIdsAcceptPlusAndTheWholeU32Range) {
    // Leading zeros are allowed and do not mean octal, so "007" is 7; 4294967295 is the largest
    // u32.
    for (auto [text, value] : {std::pair{"+12", 12u}, {"0", 0u}, {"4294967295", 4294967295u}, {"007", 7u}}) {
        auto request = good_request();
        request.headers.set("Bridge-Callback", text);
        auto call = parse_scheme_request(request);
        ASSERT_TRUE(call) << text;
        EXPECT_EQ(call->callback, value);
    }
}

TEST(SchemeRequest, BodyIsReadByContentType) {
    auto request = good_request();
    request.headers.set("Content-Type", "application/octet-stream");
    // Looks like a list of numbers, but it must come through as the same five characters.
    request.body = "1,2,3";
    auto raw = parse_scheme_request(request);
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::get<RawBytes>(raw->body).bytes, "1,2,3");

    // No Content-Type, or one that is not visible ASCII, reads as bytes.
    request = good_request();
    request.headers.remove("Content-Type");
    auto absent = parse_scheme_request(request);
    ASSERT_TRUE(absent);
    EXPECT_TRUE(std::holds_alternative<RawBytes>(absent->body));

    request = good_request();
    // The charset parameter must not stop the type from being recognised as JSON.
    request.headers.set("Content-Type", "application/json; charset=utf-8");
    request.body = "{\"a\":[1,2]}";
    auto json = parse_scheme_request(request);
    ASSERT_TRUE(json);
    EXPECT_EQ(std::get<Json>(json->body)["a"][1], 2);

    // An empty body is not valid JSON, yet under a JSON content type it counts as an empty object,
    // so a command without arguments may send nothing.
    request.body = "";
    EXPECT_EQ(std::get<Json>(parse_scheme_request(request)->body), Json::object());

    request.body = "{oops";
    auto broken = parse_scheme_request(request);
    ASSERT_FALSE(broken);
    // Looks for a fragment, which leaves the rest of the parser's message free to vary.
    EXPECT_NE(broken.error().text.find("parse error"), std::string::npos) << broken.error().text;
}

TEST(SchemeRequest, DeepNestingIsRefusedNotRecursedInto) {
    auto request = good_request();
    // The brackets balance, so this is well-formed JSON and its depth is the sole reason to refuse
    // it. A parser that recursed once per level could exhaust the stack here.
    request.body = std::string(100000, '[') + std::string(100000, ']');
    auto call = parse_scheme_request(request);
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error().text, "recursion limit exceeded while parsing JSON");
}

TEST(SchemeRequest, CommandKeyIsDecodedLossily) {
    auto request = good_request();
    // %FF decodes to a byte that never occurs in UTF-8. It becomes U+FFFD, the bytes EF BF BD, and
    // the request still parses instead of failing.
    request.path = "/plugin%3Aapp%7Cve%FFrsion";
    auto call = parse_scheme_request(request);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command_key, "plugin:app|ve\xEF\xBF\xBDrsion");
}

TEST(SchemeAnswers, CarryStatusTypeAndCorsHeaders) {
    auto ok = encode_scheme_answer(Answer::json(Json{{"width", 1}}));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.headers.get("Bridge-Response"), "ok");
    EXPECT_EQ(ok.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(ok.body, R"({"width":1})");

    // The length is given because the data starts with a zero byte; built from the bare literal,
    // the string would be empty.
    auto bytes = encode_scheme_answer(Answer::bytes(std::string("\x00\x01", 2)));
    EXPECT_EQ(bytes.headers.get("Content-Type"), "application/octet-stream");
    EXPECT_EQ(bytes.body.size(), 2u);

    auto error = encode_scheme_answer(Answer::error("Command x not found"));
    EXPECT_EQ(error.headers.get("Bridge-Response"), "error");
    // The error text is sent as a JSON string, hence the quotes, whereas the 405 body below is
    // plain text.
    EXPECT_EQ(error.body, "\"Command x not found\"");

    auto wrong_method = method_not_allowed_response();
    EXPECT_EQ(wrong_method.status, 405);
    EXPECT_EQ(wrong_method.body, "only POST and OPTIONS are allowed");
    // Bridge-Response marks the outcome of a command, and a request refused for its method has
    // none, so the header must be absent.
    EXPECT_FALSE(wrong_method.headers.get("Bridge-Response"));

    auto preflight = options_response();
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.headers.get("Access-Control-Allow-Headers"), "*");

    // Browsers hide a cross-origin response from the page unless Access-Control-Allow-Origin
    // permits it, and hide Bridge-Response from scripts unless it is exposed. Errors and the 405
    // need both headers too, or the page could not read what went wrong.
    for (const auto* response : {&ok, &bytes, &error, &wrong_method, &preflight}) {
        EXPECT_EQ(response->headers.get("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(response->headers.get("Access-Control-Expose-Headers"), "Bridge-Response");
    }
}

}  // namespace
}  // namespace orvelin::bridge
