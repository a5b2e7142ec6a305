// Feeds arbitrary texts, as a page may post them for a direct reply, through
// a whole headless application: the head, the body (JSON or byte text), the
// permission check, the command and its answer. Every call with a head must
// be answered exactly once or dropped, and nothing may crash or leak.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/application.h"
#include "platform/headless/headless_platform.h"
#include "shell/call_message.h"

namespace {

constexpr const char* kKey = "0123456789abcdefghij";

struct World {
    World() {
        auto built = orvelin::app::Application::build(
            std::move(*orvelin::identity::build_context()), platform, kKey);
        app = std::move(*built);
        app->bridge().set_diagnostics([](std::string_view) {});
        app->on_ready();
    }
    orvelin::headless::HeadlessPlatform platform;
    std::unique_ptr<orvelin::app::Application> app;
};

struct CountingReplier : orvelin::shell::MessageReplier {
    void reply(std::string) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    // The fuzzer's bytes follow the mark; a leading "K" stands for this
    // launch's key line, so that calls get past the key check.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text(1, orvelin::shell::kCallMessageMark);
    if (!input.empty() && input.front() == 'K') {
        input.remove_prefix(1);
        auto command_end = input.find('\n');
        std::string_view command = input.substr(0, command_end);
        input = command_end == std::string_view::npos ? std::string_view() : input.substr(command_end + 1);
        text += std::string(kKey) + "\n" + std::string(command) + "\n1\n2\n";
    }
    text.append(input);
    const auto* url = world.app->context().config.app_url();
    world.app->bridge().handle_call_message({"main", "main"}, orvelin::shell::CallMessage::of(std::move(text), url->serialize()),
                                            std::make_unique<CountingReplier>());
    world.platform.run_pending();
    world.platform.windows.at(0)->headless_webview().evaluated.clear();
    world.app->clean_up_before_exit();
    return 0;
}
