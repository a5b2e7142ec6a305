#include "platform/gtk/message_reply.h"

#include <string>

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

void free_string(gpointer data) { delete static_cast<std::string*>(data); }

}  // namespace

GtkMessageReplier::GtkMessageReplier(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_pending(new Pending{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)),
                            GObjectPtr<JSCContext>::ref(context)}) {}

GtkMessageReplier::~GtkMessageReplier() {
    if (!m_pending) return;
    // The engine's own reply (undefined) goes out from the main thread.
    std::shared_ptr<Pending> pending(std::move(m_pending));
    run_on_main([pending] {});
}

void GtkMessageReplier::reply(std::string text) {
    if (!m_pending) return;  // replied already
    if (on_main_thread()) {
        auto pending = std::move(m_pending);
        settle(*pending, std::move(text));
        return;
    }
    std::shared_ptr<Pending> pending(std::move(m_pending));
    auto answer = std::make_shared<std::string>(std::move(text));
    run_on_main([pending, answer] { settle(*pending, std::move(*answer)); });
}

void GtkMessageReplier::settle(Pending& pending, std::string text) {
    auto* data = new std::string(std::move(text));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(data->data(), data->size(), free_string, data);
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(pending.context.get(), bytes));
    // Without a value the engine's own reply, undefined, goes out on release.
    if (value) webkit_script_message_reply_return_value(pending.reply.get(), value.get());
}

}  // namespace orvelin::gtk
