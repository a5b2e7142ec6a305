#include "platform/gtk/script_queue.h"

#include <utility>

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

// Scripts are batched up to this many bytes; a larger one goes on its own.
constexpr size_t kScriptBatchLimit = 64 * 1024;

}  // namespace

void ScriptQueue::evaluate(std::string script) {
    // GLib reads the clock once per turn of the loop and hands every source
    // dispatched in that turn the same time, which tells the turns apart.
    GSource* current = g_main_current_source();
    gint64 turn = current ? g_source_get_time(current) : -1;
    bool same_turn = turn >= 0 && turn == m_last_turn;
    m_last_turn = turn;
    if (m_pending.empty() && !same_turn) {
        webkit_web_view_evaluate_javascript(m_view, script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return;
    }
    if (m_pending_bytes + script.size() > kScriptBatchLimit) flush();
    m_pending_bytes += script.size();
    m_pending.push_back(std::move(script));
    if (!m_flush_source)
        m_flush_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_flush, this, nullptr);
}

gboolean ScriptQueue::on_flush(gpointer data) {
    auto* self = static_cast<ScriptQueue*>(data);
    self->m_flush_source = 0;
    guarded([&] { self->flush(); });
    return G_SOURCE_REMOVE;
}

void ScriptQueue::flush() {
    auto scripts = std::exchange(m_pending, {});
    drop();  // the flush source and the byte count; the scripts are taken
    if (scripts.empty()) return;
    std::string batch;
    if (scripts.size() == 1) {
        batch = std::move(scripts.front());
    } else {
        size_t size = 0;
        for (const auto& script : scripts) size += script.size() + 24;
        batch.reserve(size);
        for (const auto& script : scripts) {
            // The line break ends a trailing line comment before the brace.
            batch += "try{";
            batch += script;
            batch += "\n}catch(e){}\n";
        }
    }
    webkit_web_view_evaluate_javascript(m_view, batch.data(),
                                        static_cast<gssize>(batch.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void ScriptQueue::drop() {
    if (m_flush_source) {
        g_source_remove(m_flush_source);
        m_flush_source = 0;
    }
    m_pending.clear();
    m_pending_bytes = 0;
}

}  // namespace orvelin::gtk
