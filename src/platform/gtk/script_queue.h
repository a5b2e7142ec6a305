#pragma once

// Scripts evaluated in a web view: answers, events and channel messages.
//
// Every evaluation is a message to the web process and a separate run of the
// script engine there. Answers to many calls in flight, events and channel
// messages come in bursts: several within one turn of the main loop (one
// dispatch of the engine's messages). The first script of a turn goes at
// once, so a call made on its own gets its answer without delay; the ones
// after it in the same turn are held and evaluated together, in the order
// they were handed over, when the loop comes round again. In such a batch
// each script runs inside its own try block: a script that throws (a page
// callback can) stops neither the others nor the batch, and its error is
// dropped, as an evaluation error always is. All of them are expressions or
// function calls, so the block changes nothing else.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace orvelin::gtk {

class ScriptQueue {
public:
    // The view outlives the queue (its owner destroys the queue first).
    explicit ScriptQueue(WebKitWebView* view) : m_view(view) {}
    ~ScriptQueue() { drop(); }
    ScriptQueue(const ScriptQueue&) = delete;
    ScriptQueue& operator=(const ScriptQueue&) = delete;

    void evaluate(std::string script);
    // Evaluates what is held now (before a load, whose new page must not get them).
    void flush();
    // Forgets what is held (the view is going).
    void drop();

private:
    static gboolean on_flush(gpointer);

    WebKitWebView* m_view;
    // Scripts handed over since the last flush, evaluated together once the
    // main loop comes round again.
    std::vector<std::string> m_pending;
    size_t m_pending_bytes = 0;
    guint m_flush_source = 0;
    gint64 m_last_turn = -1;  // the main-loop turn of the last script handed over
};

}  // namespace orvelin::gtk
