// A stand-in for the application on top of the GTK back end: it opens one
// window on the URL given as its argument and prints, one JSON object per line
// on standard output, everything the back end reports. The page drives it
// through the "ipc" scheme:
//   POST ipc://localhost/echo         200 {"ok":true,"size":N,"hash":H} (FNV-1a of the body)
//   POST ipc://localhost/async        the same, answered later from a worker thread
//   POST ipc://localhost/drop         never answered: the responder is released
//   POST ipc://localhost/state        window and web view queries
//   POST ipc://localhost/prevent-close?1|0   whether the next close is refused
//   POST ipc://localhost/eval         evaluates the body in the page
//   POST ipc://localhost/close        asks the window to close (request_close)
// Any other ipc path answers like /echo; "bridge" requests answer 404.
// The window is the main window's configuration: 1280x820, minimum 900x640,
// centred. The probe ends with status 0 when the window is destroyed or on
// SIGTERM/SIGINT.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/gtk/gtk_platform.h"

namespace {

using nlohmann::json;
using namespace orvelin;
using namespace orvelin::shell;

void emit(json record) {
    std::string line = record.dump();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

uint32_t fnv1a(const std::string& data) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : data) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

json size_json(PhysicalSize s) { return {s.width, s.height}; }
json position_json(PhysicalPosition p) { return {p.x, p.y}; }

HttpResponse json_response(int status, const json& body) {
    HttpResponse response;
    response.status = status;
    response.headers.set("Content-Type", "application/json");
    response.headers.set("Access-Control-Allow-Origin", "*");
    response.headers.set("Access-Control-Expose-Headers", "Bridge-Response");
    response.headers.set("Bridge-Response", "ok");
    response.body = body.dump();
    return response;
}

// The script of the bridge's world, where the handler "ipc" is: it posts
// what the page hands it in a "probe-post" event's detail ({ id, value }) and
// answers with a "probe-posted" event ({ id, value } or { id, message }, the
// value as a text); window.ipc's texts come through the node it offers, as
// they do from the bridge's own script.
const char* const kRelayScript = R"js((function () {
  const handler = window.webkit.messageHandlers.ipc;
  document.addEventListener('probe-post', (event) => {
    const { id, value } = event.detail;
    const answer = (outcome) =>
      document.dispatchEvent(new CustomEvent('probe-posted', { detail: { id, ...outcome } }));
    handler.postMessage(value).then(
      (v) => answer({ value: typeof v === 'string' ? v : String(v) }),
      (e) => answer({ message: e.message }));
  });
  const node = document.createElement('span');
  const input = node.appendChild(document.createTextNode(''));
  node.addEventListener('post', (event) =>
    handler.postMessage(typeof event.detail === 'string' ? event.detail : input.data));
  const offer = () =>
    document.dispatchEvent(new FocusEvent('orvelin-bridge-offer', { relatedTarget: node }));
  document.addEventListener('orvelin-bridge-ask', offer);
  offer();
})();)js";

// RGBA 2x2, red/green/blue/white.
const uint8_t kIcon[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

class Probe final : public ApplicationDelegate, public WindowDelegate {
public:
    Probe(Platform& platform, std::string url, std::string data_dir)
        : m_platform(platform), m_url(std::move(url)), m_data_dir(std::move(data_dir)) {}

    void on_ready() override {
        WindowAttributes attributes;
        attributes.label = "main";
        attributes.title = "Orvelin";
        attributes.inner_size = {1280, 820};
        attributes.min_inner_size = LogicalSize{900, 640};
        attributes.center = true;
        attributes.icon = {kIcon, 2, 2};
        attributes.url = m_url;
        attributes.user_scripts = {
            "window.__probeOrder = [typeof window.ipc];",
            "window.__probeOrder.push('second');",
        };
        attributes.bridge_world_script = kRelayScript;
        attributes.data_directory = m_data_dir + "/data";
        attributes.cache_directory = m_data_dir + "/cache";
        auto window = m_platform.create_window(attributes, *this);
        if (!window) {
            emit({{"event", "create-failed"}, {"error", window.error().text}});
            m_platform.exit_loop(101);
            return;
        }
        m_window = std::move(*window);
        json monitors = json::array();
        for (const Monitor& m : m_platform.available_monitors())
            monitors.push_back({{"name", m.name},
                                {"size", size_json(m.size)},
                                {"position", position_json(m.position)},
                                {"workArea", {position_json(m.work_area.position), size_json(m.work_area.size)}},
                                {"scale", m.scale_factor}});
        auto primary = m_platform.primary_monitor();
        emit({{"event", "ready"},
              {"os", m_platform.os_name()},
              {"monitors", monitors},
              {"primary", primary ? json(primary->name) : json(nullptr)},
              {"theme", theme_name(m_platform.system_theme())}});
    }

    void on_terminate() override {
        emit({{"event", "terminate"}});
        m_platform.exit_loop(0);
    }

    bool on_close_requested() override {
        emit({{"event", "close-requested"}, {"prevented", m_prevent_close}});
        return m_prevent_close;
    }

    void on_window_event(const WindowEvent& event) override {
        std::visit([this](const auto& e) { report(e); }, event);
    }

    void on_scheme_request(SchemeRequest request,
                           std::unique_ptr<SchemeResponder> responder) override {
        // The timing loops of the page stay quiet, so printing does not skew them.
        bool quiet = request.path == "/seq" || request.path == "/par";
        if (!quiet) emit({{"event", "scheme"},
              {"scheme", request.scheme},
              {"method", request.method},
              {"uri", request.uri},
              {"path", request.path},
              {"size", request.body.size()},
              {"origin", request.headers.get("Origin") ? json(std::string(*request.headers.get("Origin"))) : json(nullptr)},
              {"contentType", request.headers.get("Content-Type") ? json(std::string(*request.headers.get("Content-Type"))) : json(nullptr)}});
        if (request.scheme != "ipc") {
            HttpResponse response;
            response.status = 404;
            response.headers.set("Content-Type", "text/plain");
            response.body = "asset not found: " + request.path;
            responder->respond(std::move(response));
            return;
        }
        json echo = {{"ok", true}, {"size", request.body.size()}, {"hash", fnv1a(request.body)}};
        const std::string& path = request.path;
        if (path == "/drop") return;  // responder released unanswered
        if (path == "/async") {
            // Answered from another thread, after the handler has returned.
            std::thread([responder = std::move(responder), echo]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                responder->respond(json_response(200, echo));
            }).detach();
            return;
        }
        if (path == "/state") {
            responder->respond(json_response(200, state()));
            return;
        }
        if (path == "/prevent-close") {
            m_prevent_close = request.uri.ends_with("?1");
            responder->respond(json_response(200, {{"prevent", m_prevent_close}}));
            return;
        }
        if (path == "/eval") {
            m_window->webview().evaluate_script(request.body);
            responder->respond(json_response(200, echo));
            return;
        }
        if (path == "/close") {
            responder->respond(json_response(200, echo));
            // Later, so the answer reaches the page before the window goes.
            m_platform.post_to_main([this] {
                if (m_window) m_window->request_close();
            });
            return;
        }
        responder->respond(json_response(200, echo));
    }

    void on_script_message(std::string text, std::string origin) override {
        emit({{"event", "script-message"}, {"text", text}, {"uri", origin}});
    }

    // Every body is read, as the probe's /echo answers its hash.
    bool wants_scheme_body(const SchemeRequest&) override { return true; }

    // A text posted for a reply: answered with the text itself, mark and all;
    // "<mark>async" from another thread, after the handler has returned;
    // "<mark>drop" never (the replier is released).
    void on_call_message(CallMessage message, std::unique_ptr<MessageReplier> replier) override {
        // A long text comes in part; its whole is read, as for a call that uses its body.
        const bool in_part = static_cast<bool>(message.read_whole);
        const std::string start(message.text);
        const std::string text(in_part ? message.read_whole() : message.text);
        emit({{"event", "call-message"}, {"size", text.size()}, {"hash", fnv1a(text)}, {"origin", message.origin},
              {"inPart", in_part}, {"startIsPrefix", text.starts_with(start)}});
        const std::string mark(1, kCallMessageMark);
        if (text == mark + "drop") return;
        if (text == mark + "async") {
            std::thread([replier = std::move(replier), text]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                replier->reply(std::move(text));
            }).detach();
            return;
        }
        replier->reply(text);
    }

    // Calls posted together: one reply, "<count>:" and their texts, each
    // followed by ",".
    void on_call_batch(std::vector<CallMessage> messages, std::unique_ptr<MessageReplier> replier) override {
        std::string reply = std::to_string(messages.size()) + ":";
        for (const auto& message : messages) {
            emit({{"event", "batch-item"}, {"inPart", static_cast<bool>(message.read_whole)}});
            std::string_view text = message.read_whole ? message.read_whole() : message.text;
            // A long item is echoed by its size.
            reply += text.size() > 1000 ? std::to_string(text.size()) : std::string(text);
            reply += ',';
        }
        replier->reply(std::move(reply));
    }

private:
    json state() {
        NativeWindow& w = *m_window;
        WindowState s = w.state();
        auto monitor = w.current_monitor();
        auto cursor = m_platform.cursor_position();
        return {{"title", w.title()},
                {"scale", w.scale_factor()},
                {"innerPosition", position_json(w.inner_position())},
                {"outerPosition", position_json(w.outer_position())},
                {"innerSize", size_json(w.inner_size())},
                {"outerSize", size_json(w.outer_size())},
                {"webviewPosition", position_json(w.webview().position())},
                {"webviewSize", size_json(w.webview().size())},
                {"maximized", s.maximized},
                {"minimized", s.minimized},
                {"fullscreen", s.fullscreen},
                {"focused", s.focused},
                {"decorated", s.decorated},
                {"resizable", s.resizable},
                {"visible", s.visible},
                {"theme", theme_name(w.theme())},
                {"monitor", monitor ? json(monitor->name) : json(nullptr)},
                {"cursor", cursor ? json({cursor->x, cursor->y}) : json(nullptr)},
                {"uri", w.webview().main_frame_uri()}};
    }

    void report(const Resized& e) { emit({{"event", "resized"}, {"size", size_json(e.size)}}); }
    void report(const Moved& e) { emit({{"event", "moved"}, {"position", position_json(e.position)}}); }
    void report(const CloseRequested&) { emit({{"event", "close-requested-event"}}); }
    void report(const Destroyed&) {
        emit({{"event", "destroyed"}});
        m_platform.exit_loop(0);
    }
    void report(const Focused& e) { emit({{"event", "focused"}, {"focused", e.focused}}); }
    void report(const ScaleChanged& e) {
        emit({{"event", "scale-changed"}, {"scale", e.scale_factor}, {"size", size_json(e.inner_size)}});
    }
    void report(const ThemeChanged& e) { emit({{"event", "theme-changed"}, {"theme", theme_name(e.theme)}}); }
    void report(const DragEnter& e) { emit({{"event", "drag-enter"}, {"paths", e.paths}, {"x", e.x}, {"y", e.y}}); }
    void report(const DragOver& e) { emit({{"event", "drag-over"}, {"x", e.x}, {"y", e.y}}); }
    void report(const DragDrop& e) { emit({{"event", "drag-drop"}, {"paths", e.paths}, {"x", e.x}, {"y", e.y}}); }
    void report(const DragLeave&) { emit({{"event", "drag-leave"}}); }

    Platform& m_platform;
    std::string m_url;
    std::string m_data_dir;
    std::unique_ptr<NativeWindow> m_window;
    bool m_prevent_close = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s URL DATA-DIRECTORY\n", argv[0]);
        return 2;
    }
    auto platform = orvelin::gtk::make_gtk_platform(
        {.application_id = "io.qel.orvelin-probe", .application_name = "Orvelin probe", .application_url = argv[1]});
    if (!platform) {
        std::fprintf(stderr, "probe: cannot open the display\n");
        return 3;
    }
    Probe probe(*platform, argv[1], argv[2]);
    int status = platform->run(probe);
    emit({{"event", "exit"}, {"status", status}});
    return status;
}
