#include "platform/gtk/message_reply.h"

#include <string>

#include "base/text.h"
#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

void free_string(gpointer data) { delete static_cast<std::string*>(data); }

// A reply goes fastest as the engine's error message: the engine carries
// that as a plain text, and the page receives it as the message of an Error,
// while a value is first made into a script value here and serialized for
// the web process (measured: a 3.6 MB answer in 35 ms instead of 48). The
// page tells such a reply from a real failure by the call mark in front of
// it. A message is a C string of UTF-8, so a text with a NUL byte (raw
// bytes) or invalid UTF-8 goes as a value.
bool goes_as_message(const std::string& text) {
    return text.find('\0') == std::string::npos && utf16_length(text).has_value();
}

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
    if (goes_as_message(text)) {
        text.insert(text.begin(), shell::kCallMessageMark);
        webkit_script_message_reply_return_error_message(pending.reply.get(), text.c_str());
        return;
    }
    auto* data = new std::string(std::move(text));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(data->data(), data->size(), free_string, data);
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(pending.context.get(), bytes));
    // Without a value the engine's own reply, undefined, goes out on release.
    if (value) webkit_script_message_reply_return_value(pending.reply.get(), value.get());
}

}  // namespace orvelin::gtk
