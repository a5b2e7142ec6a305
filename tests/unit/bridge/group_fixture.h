#pragma once

// One command group on its own: what a command may use, with no application
// behind it, and a way to run one command straight through its group's
// handler, past dispatch and the permission check.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_group.h"
#include "platform/headless/headless_platform.h"
#include "shell/registry.h"

namespace orvelin::testing {

// A headless platform and a registry with no windows. A
// registry given `ids` draws every resource id from it, so that a test can
// make two tables hold the same id.
struct BareServices {
    BareServices() = default;
    explicit BareServices(ResourceTable::IdSource ids) : registry(std::move(ids)) {}

    headless::HeadlessPlatform platform;
    shell::Registry registry;
    bridge::Services services{platform, registry, nullptr, nullptr, "linux"};
};

// Runs `command` of `group` as called from the given web view and window;
// answers what the handler answered, or the error "no answer".
inline bridge::Answer run_command(const bridge::CommandGroup& group, std::string_view command,
                                  bridge::CallBody body, bridge::Services& services,
                                  std::string webview_label = "main",
                                  std::string window_label = "main") {
    std::optional<bridge::Answer> answer;
    const shell::Headers headers;
    bridge::Call call{command,
                      body,
                      std::move(webview_label),
                      std::move(window_label),
                      headers,
                      services,
                      bridge::Responder([&](bridge::Answer a) { answer = std::move(a); })};
    auto* handler = group.find(command);
    EXPECT_NE(handler, nullptr) << command;
    if (handler) (*handler)(call);
    EXPECT_TRUE(answer.has_value()) << command;
    return answer ? *answer : bridge::Answer::error("no answer");
}

}  // namespace orvelin::testing
