#pragma once

// GLib calls back into C++ through C frames that cannot carry an exception:
// one that escaped would terminate the process. Every callback body therefore
// runs inside guarded(), which drops the exception and returns a fallback
// value, so a failing handler is an ignored event rather than a crash.

#include <functional>
#include <type_traits>
#include <utility>

namespace orvelin::gtk {

template <typename F>
auto guarded(F&& body) noexcept {
    using R = std::invoke_result_t<F>;
    try {
        return std::forward<F>(body)();
    } catch (...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
}

template <typename R, typename F>
R guarded_or(R fallback, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return fallback;
    }
}

// Windows, web views and scheme requests belong to the thread that runs the
// main loop. This records that thread (at platform creation) and lets entry
// points check it.
void remember_main_thread();
bool on_main_thread();

// Runs the task now when called on the main thread, else queues it for the
// main loop. For objects (such as scheme responders) that portable code may
// release on a worker thread.
void run_on_main(std::function<void()> task);

}  // namespace orvelin::gtk
