// In-process cost of one small bridge call: parse, authorise, dispatch, run
// the command and encode the answer, on the headless back end (no engine).

#include <benchmark/benchmark.h>

#include <memory>

#include "app/application.h"
#include "bridge/message_transport.h"
#include "bridge/scheme_transport.h"
#include "platform/headless/headless_platform.h"

namespace {

constexpr const char* kKey = "0123456789abcdefghij";

struct World {
    World() {
        app = std::move(*orvelin::app::Application::build(std::move(*orvelin::app::build_context()), platform, kKey));
        app->on_ready();
        const auto* url = app->context().config.app_url();
        origin = url->scheme + "://" + *url->host + (url->port ? ":" + std::to_string(*url->port) : "");
    }
    orvelin::headless::HeadlessPlatform platform;
    std::unique_ptr<orvelin::app::Application> app;
    std::string origin;
};

struct NullResponder : orvelin::shell::SchemeResponder {
    explicit NullResponder(size_t& bytes) : bytes(bytes) {}
    void respond(orvelin::shell::HttpResponse response) override { bytes += response.body.size(); }
    size_t& bytes;
};

void scheme_call(benchmark::State& state, const char* path, const char* body) {
    World world;
    size_t bytes = 0;
    for (auto _ : state) {
        orvelin::shell::SchemeRequest request;
        request.scheme = "ipc";
        request.method = "POST";
        request.path = path;
        request.headers.add("Content-Type", "application/json");
        request.headers.add("Bridge-Callback", "1234");
        request.headers.add("Bridge-Error", "5678");
        request.headers.add("Bridge-Invoke-Key", kKey);
        request.headers.add("Origin", world.origin);
        request.body = body;
        world.app->bridge().handle_scheme_request({"main", "main"}, std::move(request),
                                                  std::make_unique<NullResponder>(bytes));
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_SchemeAppVersion(benchmark::State& state) { scheme_call(state, "/plugin%3Aapp%7Cversion", "{}"); }
void BM_SchemeWindowInnerSize(benchmark::State& state) {
    scheme_call(state, "/plugin%3Awindow%7Cinner_size", "{}");
}
void BM_SchemePathJoin(benchmark::State& state) {
    scheme_call(state, "/plugin%3Apath%7Cjoin", R"({"paths":["a","b/../c","d.txt"]})");
}
void BM_SchemeRefused(benchmark::State& state) { scheme_call(state, "/plugin%3Awindow%7Cset_title", "{}"); }

void BM_MessageAppVersion(benchmark::State& state) {
    World world;
    std::string message = std::string(R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{},)") +
                          R"("__BRIDGE_INVOKE_KEY__":")" + kKey + "\"}";
    auto& evaluated = world.platform.windows.at(0)->headless_webview().evaluated;
    for (auto _ : state) {
        world.app->bridge().handle_script_message({"main", "main"}, message, world.origin);
        evaluated.clear();
    }
}

}  // namespace

BENCHMARK(BM_SchemeAppVersion);
BENCHMARK(BM_SchemeWindowInnerSize);
BENCHMARK(BM_SchemePathJoin);
BENCHMARK(BM_SchemeRefused);
BENCHMARK(BM_MessageAppVersion);
BENCHMARK_MAIN();
