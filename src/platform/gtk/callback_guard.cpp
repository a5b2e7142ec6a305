/*
 * Remembers one thread as the main one and runs tasks for it: at once when the caller is that
 * thread, else through GLib's default main context. Until a thread is remembered, on_main_thread()
 * is false for every caller.
 */
#include "platform/gtk/callback_guard.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace orvelin::gtk {

namespace {
std::atomic<std::thread::id> g_main_thread{};

gboolean run_task(gpointer data) {
    guarded([&] { (*static_cast<std::function<void()>*>(data))(); });
    // One run per task: otherwise GLib would call it again.
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
    guarded([&] { delete static_cast<std::function<void()>*>(data); });
}
}  // namespace

void remember_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void run_on_main(std::function<void()> task) {
    if (on_main_thread()) {
        guarded([&] { task(); });
        return;
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                               new std::function<void()>(std::move(task)), free_task);
}

}  // namespace orvelin::gtk
