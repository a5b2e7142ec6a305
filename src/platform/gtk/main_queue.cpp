#include "platform/gtk/main_queue.h"

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {
using QueueRef = std::shared_ptr<MainQueue>;
void free_queue_ref(gpointer data) { delete static_cast<QueueRef*>(data); }
}  // namespace

std::shared_ptr<MainQueue> MainQueue::create(GMainContext* context) {
    return std::shared_ptr<MainQueue>(new MainQueue(context));
}

void MainQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (m_scheduled) return;
        m_scheduled = true;
    }
    // The source keeps the queue alive, so tasks still queued when the
    // platform goes away are released with it instead of touching freed memory.
    g_autoptr(GSource) source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain, new QueueRef(shared_from_this()), free_queue_ref);
    g_source_attach(source, m_context);
}

gboolean MainQueue::drain(gpointer data) {
    MainQueue& queue = **static_cast<QueueRef*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue.m_mutex);
        batch.swap(queue.m_tasks);
        queue.m_scheduled = false;
    }
    // Tasks posted by these tasks land in a fresh batch, after this one.
    for (auto& task : batch) guarded([&] { task(); });
    return G_SOURCE_REMOVE;
}

}  // namespace orvelin::gtk
