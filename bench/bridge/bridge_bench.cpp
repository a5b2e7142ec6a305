// In-process cost of one small bridge call: parse, authorise, dispatch, run
// the command and encode the answer, on the headless back end (no engine).

#include <benchmark/benchmark.h>

#include <memory>

#include "app/application.h"
#include "bridge/message_transport.h"
#include "bridge/scheme_transport.h"
#include "platform/headless/headless_platform.h"

namespace {

// The same key is given to the application when it is built and sent with every call, so both
// sides hold one value.
constexpr const char* kKey = "0123456789abcdefghij";

// Member order matters: the platform is constructed before the constructor body hands it to the
// application, and because members are destroyed in reverse, the application goes before the
// platform it was built on.
struct World {
    World() {
        app = std::move(*orvelin::app::Application::build(
            std::move(*orvelin::identity::build_context()), platform, kKey));
        app->on_ready();
        const auto* url = app->context().config.app_url();
        origin = url->scheme + "://" + *url->host + (url->port ? ":" + std::to_string(*url->port) : "");
    }
    orvelin::headless::HeadlessPlatform platform;
    std::unique_ptr<orvelin::app::Application> app;
    std::string origin;
};

// Adds up answer sizes in the caller's counter instead of keeping the bodies. The counter is held
// by reference, so it must outlive the responder.
struct NullResponder : orvelin::shell::SchemeResponder {
    explicit NullResponder(size_t& bytes) : bytes(bytes) {}
    void respond(orvelin::shell::HttpResponse response) override { bytes += response.body.size(); }
    size_t& bytes;
};

// The world is built once, outside the timed loop. The request is moved into the bridge, so each
// iteration has to make a new one, and its header and body strings are part of the measured time.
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

// %3A is ":" and %7C is "|", so this path names the command "plugin:app|version".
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
    // Here the command stands unencoded inside the JSON, and the key travels as a field beside the
    // payload instead of in a header. The text is made once, so joining it is not timed.
    std::string message = std::string(R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{},)") +
                          R"("__BRIDGE_INVOKE_KEY__":")" + kKey + "\"}";
    // at(0) throws if the platform has no window, so the world must have one by now. Looking it up
    // once keeps that out of the loop.
    auto& evaluated = world.platform.windows.at(0)->headless_webview().evaluated;
    for (auto _ : state) {
        world.app->bridge().handle_script_message({"main", "main"}, message, world.origin);
        // Dropped on every round so that recorded scripts cannot pile up with the iteration count.
        evaluated.clear();
    }
}

struct NullReplier : orvelin::shell::MessageReplier {
    explicit NullReplier(size_t& bytes) : bytes(bytes) {}
    void reply(std::string text) override { bytes += text.size(); }
    size_t& bytes;
};

// The default carrier: a text posted for a direct reply.
void reply_call(benchmark::State& state, const char* command, const char* body) {
    World world;
    size_t bytes = 0;
    // The mark character is followed directly by the key, then newline-separated fields, with the
    // body last. 1234 and 5678 are the numbers scheme_call sends as Bridge-Callback and
    // Bridge-Error.
    const std::string text = std::string(1, orvelin::shell::kCallMessageMark) + kKey + "\n" + command +
                             "\n1234\n5678\napplication/json\n0\n" + body;
    for (auto _ : state) {
        world.app->bridge().handle_call_message({"main", "main"}, {text, world.origin, {}, {}},
                                                std::make_unique<NullReplier>(bytes));
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_ReplyAppVersion(benchmark::State& state) { reply_call(state, "plugin%3Aapp%7Cversion", "{}"); }
void BM_ReplyPathJoin(benchmark::State& state) {
    reply_call(state, "plugin%3Apath%7Cjoin", R"({"paths":["a","b/../c","d.txt"]})");
}

// A 512x512 image (1 MiB of pixels, about 3.6 MB of JSON) made and closed,
// and its pixels read back: the bulk path in both directions.
std::string image_body() {
    std::string body = R"({"width":512,"height":512,"rgba":[)";
    for (int i = 0; i < 512 * 512 * 4; ++i) {
        if (i) body.push_back(',');
        // Values stay within 0 to 255: i = 1 gives 7, i = 37 gives 259 & 255 = 3. Without the
        // shifted term the sequence would repeat every 256 values; with it, i = 1024 gives 1 where
        // i = 0 gave 0.
        body += std::to_string((i * 7 + (i >> 10)) & 255);
    }
    return body + "]}";
}

void BM_ReplyImageNew1MiB(benchmark::State& state) {
    World world;
    size_t bytes = 0;
    const std::string head = std::string(1, orvelin::shell::kCallMessageMark) + kKey +
                             "\nplugin%3Aimage%7Cnew\n1\n2\napplication/json\n0\n";
    const std::string text = head + image_body();
    std::string rid;
    for (auto _ : state) {
        world.app->bridge().handle_call_message({"main", "main"}, {text, world.origin, {}, {}},
                                                std::make_unique<NullReplier>(bytes));
        state.PauseTiming();
        // Pending work is run with the clock stopped, so it neither counts here nor builds up over
        // the iterations.
        world.platform.run_pending();
        state.ResumeTiming();
    }
    // Throughput counts the request's JSON text, not the decoded pixels or the small answer.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ReplyImageRgba1MiB(benchmark::State& state) {
    World world;
    std::string answer;
    // Overwrites the string on each reply, so it holds the latest answer only.
    struct Capture : orvelin::shell::MessageReplier {
        explicit Capture(std::string& out) : out(out) {}
        void reply(std::string text) override { out = std::move(text); }
        std::string& out;
    };
    const std::string mark(1, orvelin::shell::kCallMessageMark);
    // One image is made before timing starts. Its reply must have arrived when this call returns,
    // because the answer is read straight afterwards.
    world.app->bridge().handle_call_message(
        {"main", "main"},
        orvelin::shell::CallMessage::of(
            mark + kKey + "\nplugin%3Aimage%7Cnew\n1\n2\napplication/json\n0\n" + image_body(), world.origin),
        std::make_unique<Capture>(answer));
    // Drops the answer's first character and uses the rest as the id: an answer of one mark
    // character and "7" gives {"rid":7}. On an empty answer substr(1) throws.
    const std::string text =
        mark + kKey + "\nplugin%3Aimage%7Crgba\n1\n2\napplication/json\n0\n{\"rid\":" + answer.substr(1) + "}";
    for (auto _ : state) {
        world.app->bridge().handle_call_message({"main", "main"}, {text, world.origin, {}, {}},
                                                std::make_unique<Capture>(answer));
        // Unlike in the image creation benchmark, pending work is timed here.
        world.platform.run_pending();
    }
    // The last answer's size stands for every iteration, since each one asks for the same image.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer.size()));
}

}  // namespace

BENCHMARK(BM_ReplyImageNew1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyImageRgba1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyAppVersion);
BENCHMARK(BM_ReplyPathJoin);
BENCHMARK(BM_SchemeAppVersion);
BENCHMARK(BM_SchemeWindowInnerSize);
BENCHMARK(BM_SchemePathJoin);
BENCHMARK(BM_SchemeRefused);
BENCHMARK(BM_MessageAppVersion);
BENCHMARK_MAIN();
