// Feeds arbitrary call messages through the message transport of a whole
// headless application: parse, permission check, argument reading, command
// and the answer script.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/application.h"
#include "platform/headless/headless_platform.h"

namespace {

struct World {
    World() {
        auto built = orvelin::app::Application::build(
            std::move(*orvelin::identity::build_context()), platform, "0123456789abcdefghij");
        app = std::move(*built);
        app->bridge().set_diagnostics([](std::string_view) {});
        app->on_ready();
    }
    orvelin::headless::HeadlessPlatform platform;
    std::unique_ptr<orvelin::app::Application> app;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto* url = world.app->context().config.app_url();
    world.app->bridge().handle_script_message({"main", "main"}, text, url->serialize());
    world.platform.run_pending();
    auto& evaluated = world.platform.windows.at(0)->headless_webview().evaluated;
    evaluated.clear();
    // Resources the fuzzer made must not pile up across runs.
    world.app->clean_up_before_exit();
    return 0;
}
