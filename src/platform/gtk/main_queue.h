#pragma once

// Tasks for the main thread, run in the order posted, from any thread. One
// idle source drains the whole queue and is scheduled only when the queue
// turns non-empty, so a burst of posts costs one wake-up.
//
// g_main_context_invoke_full alone is not enough: called on the main thread
// it runs the task at once, inside the caller, instead of later.

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orvelin::gtk {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    // Tasks run on the thread that iterates `context` (null: the default one).
    static std::shared_ptr<MainQueue> create(GMainContext* context = nullptr);

    void post(std::function<void()> task);

private:
    explicit MainQueue(GMainContext* context) : m_context(context) {}
    static gboolean drain(gpointer data);

    GMainContext* m_context;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_scheduled = false;
};

}  // namespace orvelin::gtk
