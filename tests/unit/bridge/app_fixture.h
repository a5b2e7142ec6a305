#pragma once

// A whole application on the headless back end: the compiled context, the
// main window created, and a way to make calls as the page would.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/context.h"
#include "bridge/call.h"
#include "platform/headless/headless_platform.h"

namespace orvelin::testing {

class AppFixture {
public:
    static constexpr const char* kInvokeKey = "0123456789abcdefghij";

    explicit AppFixture(bool create_windows = true) {
        auto context = app::build_context();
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

    // Dispatches one call from the main web view; returns its answer, if any.
    std::optional<bridge::Answer> call(const std::string& key, bridge::Json payload = bridge::Json::object(),
                                       std::optional<std::string> origin = std::nullopt,
                                       std::string webview_label = "main", std::string window_label = "main") {
        bridge::CallRequest request;
        request.command_key = key;
        request.callback = 1;
        request.error = 2;
        request.origin = origin.value_or(local_origin());
        request.body = std::move(payload);
        request.invoke_key = kInvokeKey;
        std::optional<bridge::Answer> answer;
        app->bridge().dispatch(std::move(request), {std::move(webview_label), std::move(window_label)},
                               [&](bridge::Answer a) { answer = std::move(a); });
        platform.run_pending();
        return answer;
    }

    // The answer's JSON value (success or error value).
    static bridge::Json value(const std::optional<bridge::Answer>& answer) {
        if (!answer) return "<no answer>";
        return bridge::Json::parse(answer->data());
    }

    headless::HeadlessPlatform platform;
    std::unique_ptr<app::Application> app;
    std::vector<std::string> diagnostics;
};

}  // namespace orvelin::testing
