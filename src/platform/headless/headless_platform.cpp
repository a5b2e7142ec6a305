/*
 * Keeps windows, monitors and the event loop as plain values in memory, with no display behind
 * them. The platform makes each window, hands ownership to the caller and keeps raw pointers for
 * later lookups. Window events go straight to the delegate, and queued tasks run on the caller's
 * thread until none are left.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>

#include "shell/window_creation.h"

namespace orvelin::headless {

// A view that is not attached to a window reports a zero size.
shell::PhysicalSize HeadlessWebView::size() const {
    return window ? window->inner_size() : shell::PhysicalSize{};
}

HeadlessWindow::HeadlessWindow(const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate,
                               double scale_factor)
    : scale(scale_factor), m_attributes(attributes), m_title(attributes.title), m_delegate(delegate) {
    // The requested size is held to the minimum and maximum here, in logical units; physical sizes
    // are derived from it on demand.
    logical_inner = shell::clamp_size(attributes.inner_size, attributes.min_inner_size, attributes.max_inner_size);
    window_state.resizable = attributes.resizable;
    window_state.maximizable = attributes.maximizable;
    window_state.minimizable = attributes.minimizable;
    window_state.closable = attributes.closable;
    window_state.decorated = attributes.decorations;
    window_state.visible = attributes.visible;
    window_state.focused = attributes.focus;
    window_state.fullscreen = attributes.fullscreen;
    window_state.maximized = attributes.maximized;
    window_state.always_on_top = attributes.always_on_top;
    if (attributes.position) {
        inner_pos = {shell::to_physical(attributes.position->x, scale), shell::to_physical(attributes.position->y, scale)};
        outer_pos = inner_pos;
    }
    m_webview.uri = attributes.url;
    m_webview.user_scripts = attributes.user_scripts;
    m_webview.bridge_world_script = attributes.bridge_world_script;
    m_webview.window = this;
}

HeadlessWindow::~HeadlessWindow() = default;

shell::PhysicalSize HeadlessWindow::inner_size() const {
    return {shell::to_physical_size(logical_inner.width, scale),
            shell::to_physical_size(logical_inner.height, scale)};
}

shell::PhysicalSize HeadlessWindow::outer_size() const { return inner_size(); }

void HeadlessWindow::request_close() {
    if (!m_delegate.on_close_requested()) destroy();
}

// The flag is set before the delegate hears of it, so a second call, even one made from the
// handler, sends no second event. The object itself lives on until its owner frees it.
void HeadlessWindow::destroy() {
    if (destroyed) return;
    destroyed = true;
    m_delegate.on_window_event(shell::Destroyed{});
}

HeadlessPlatform::HeadlessPlatform() {
    shell::Monitor monitor;
    monitor.name = "Monitor #0";
    monitor.size = {1920, 1080};
    monitor.work_area = {{0, 0}, {1920, 1080}};
    monitors.push_back(monitor);
}

std::optional<shell::Monitor> HeadlessPlatform::primary_monitor() const {
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
}

Result<std::unique_ptr<shell::NativeWindow>> HeadlessPlatform::create_window(
    const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate) {
    if (fail_next_window) {
        // Taking the text also clears it, so one setting fails one creation and the next succeeds.
        auto text = *std::exchange(fail_next_window, std::nullopt);
        return make_error(text);
    }
    auto window = std::make_unique<HeadlessWindow>(attributes, delegate, scale);
    if (!monitors.empty()) window->monitor = monitors.front();
    windows.push_back(window.get());
    m_made.emplace_back(window.get(), window->alive());
    return std::unique_ptr<shell::NativeWindow>(std::move(window));
}

// Each task leaves the queue before it runs, so it may queue more; those run in this same call and
// are counted. One task that queues two others gives 3.
size_t HeadlessPlatform::run_pending() {
    size_t ran = 0;
    while (!m_tasks.empty()) {
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        task();
        ++ran;
    }
    return ran;
}

int HeadlessPlatform::run(shell::ApplicationDelegate& running) {
    if (another_instance) return 0;
    delegate = &running;
    running.on_ready();
    // An exit status set by a task is noticed only once the queue is drained. Without one, an
    // empty queue ends the loop and the result is 0.
    while (!exit_status && run_pending() > 0) {
    }
    delegate = nullptr;
    return exit_status.value_or(0);
}

bool HeadlessPlatform::reopen() {
    if (!delegate) return false;
    // Only windows that still exist and show count; `windows` may hold deleted ones.
    std::vector<HeadlessWindow*> shown;
    for (const auto& [window, alive] : m_made) {
        // The expiry test must come first: the raw pointer may be read only while its window
        // exists.
        if (!alive.expired() && !window->destroyed && window->window_state.visible) shown.push_back(window);
    }
    if (!delegate->on_reopen(!shown.empty())) return false;
    for (HeadlessWindow* window : shown) {
        window->window_state.minimized = false;
        ++window->presented;
    }
    return true;
}

}  // namespace orvelin::headless
