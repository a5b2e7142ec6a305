#pragma once

// Settling the promise of a call posted to the message handler "ipc" for a
// direct reply.

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/gobject_ptr.h"
#include "shell/call_message.h"

namespace orvelin::gtk {

struct ScriptMessageReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ScriptMessageReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptMessageReplyUnref>;

// Settles one posted message's promise with a text: as the message of an
// error, after the call mark, unless it holds a NUL byte or invalid UTF-8;
// then as a value made in the posted value's context. Released without a
// reply, the engine settles the promise with undefined.
class GtkMessageReplier final : public shell::MessageReplier {
public:
    GtkMessageReplier(WebKitScriptMessageReply* reply, JSCContext* context);
    ~GtkMessageReplier() override;
    GtkMessageReplier(const GtkMessageReplier&) = delete;
    GtkMessageReplier& operator=(const GtkMessageReplier&) = delete;

    void reply(std::string text) override;

private:
    struct Pending {
        ScriptMessageReplyPtr reply;
        GObjectPtr<JSCContext> context;
    };
    static void settle(Pending& pending, std::string text);

    // Emptied by the reply: a second one finds nothing to settle.
    std::unique_ptr<Pending> m_pending;
};

}  // namespace orvelin::gtk
