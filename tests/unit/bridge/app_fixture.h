#pragma once

// A whole application on the headless back end: the compiled context, the
// main window created, and a way to make calls as the page would.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "bridge/call.h"
#include "identity/context.h"
#include "platform/headless/headless_platform.h"
#include "shell/call_message.h"

namespace orvelin::testing {

// An answer in the form tests compare: whether it is an error, and its JSON
// value ("<no answer>", counted as an error, where none came).
struct Reply {
    bool error = false;
    bridge::Json value;

    static Reply of(const std::optional<bridge::Answer>& answer) {
        if (!answer) return {true, "<no answer>"};
        return {answer->is_error(), bridge::Json::parse(answer->data())};
    }
};

// Records the responses to scheme requests, to check that each is answered once.
class RecordingResponder : public shell::SchemeResponder {
public:
    explicit RecordingResponder(std::vector<shell::HttpResponse>& out) : m_out(out) {}
    void respond(shell::HttpResponse response) override { m_out.push_back(std::move(response)); }

private:
    std::vector<shell::HttpResponse>& m_out;
};

// What happened to one replier of a posted call: its replies, and whether
// it was released.
struct ReplierLog {
    std::vector<std::string> replies;
    bool released = false;
};

// Records the replies to posted calls.
class RecordingReplier : public shell::MessageReplier {
public:
    explicit RecordingReplier(std::shared_ptr<ReplierLog> log) : m_log(std::move(log)) {}
    ~RecordingReplier() override { m_log->released = true; }
    void reply(std::string text) override { m_log->replies.push_back(std::move(text)); }

private:
    std::shared_ptr<ReplierLog> m_log;
};

class AppFixture {
public:
    static constexpr const char* kInvokeKey = "0123456789abcdefghij";

    explicit AppFixture(bool create_windows = true) {
        auto context = identity::build_context();
        EXPECT_TRUE(context.has_value()) << (context ? "" : context.error().text);
        auto built = app::Application::build(std::move(*context), platform, kInvokeKey);
        EXPECT_TRUE(built.has_value());
        app = std::move(*built);
        app->bridge().set_diagnostics([this](std::string_view line) { diagnostics.emplace_back(line); });
        if (create_windows) app->on_ready();
    }

    headless::HeadlessWindow& window() { return *platform.windows.at(0); }
    headless::HeadlessWebView& webview() { return window().headless_webview(); }

    // The application URL's origin: calls from it count as local.
    std::string local_origin() const {
        const Url* url = app->context().config.app_url();
        std::string origin = url->scheme + "://" + *url->host;
        if (url->port) origin += ":" + std::to_string(*url->port);
        return origin;
    }

    // Calls as a page makes them, shared by every test that talks to the
    // application's bridge. `request` builds one as the main page's script
    // does (answer callbacks 1 and 2, this launch's invoke key, the
    // application's origin unless another is given); `send` dispatches it from
    // the given web view, runs the work it posted and returns the answer, if
    // one came by then; `call` does both.
    bridge::CallRequest request(const std::string& key, bridge::Json payload = bridge::Json::object(),
                                std::optional<std::string> origin = std::nullopt) const {
        bridge::CallRequest request;
        request.command_key = key;
        request.callback = 1;
        request.error = 2;
        request.origin = origin.value_or(local_origin());
        request.body = std::move(payload);
        request.invoke_key = kInvokeKey;
        return request;
    }

    std::optional<bridge::Answer> send(bridge::CallRequest request, std::string webview_label = "main",
                                       std::string window_label = "main") {
        // Shared with the sink: a call that answers later (a popup) must not
        // write into this frame after it has returned.
        auto answer = std::make_shared<std::optional<bridge::Answer>>();
        app->bridge().dispatch(std::move(request), {std::move(webview_label), std::move(window_label)},
                               [answer](bridge::Answer a) { *answer = std::move(a); });
        platform.run_pending();
        return *answer;
    }

    std::optional<bridge::Answer> call(const std::string& key, bridge::Json payload = bridge::Json::object(),
                                       std::optional<std::string> origin = std::nullopt,
                                       std::string webview_label = "main", std::string window_label = "main") {
        return send(request(key, std::move(payload), std::move(origin)), std::move(webview_label),
                    std::move(window_label));
    }

    // A call from the main page that must be answered, as a Reply.
    Reply reply(const std::string& key, bridge::Json payload = bridge::Json::object()) {
        auto answer = call(key, std::move(payload));
        EXPECT_TRUE(answer.has_value()) << key;
        return Reply::of(answer);
    }

    // The answer's JSON value (success or error value).
    static bridge::Json value(const std::optional<bridge::Answer>& answer) { return Reply::of(answer).value; }

    headless::HeadlessPlatform platform;
    std::unique_ptr<app::Application> app;
    std::vector<std::string> diagnostics;
};

}  // namespace orvelin::testing
