#pragma once

// What pages post to the script message handler "ipc": a text starting with
// the call mark is a call whose promise is settled with its answer, an array
// of such texts a batch of them, and any other text a call message answered
// by an evaluated script. Texts are converted to UTF-8 and read in place; a
// long one only in part until the call asks for the rest.
//
// The handler is registered in the bridge's own script world (kBridgeWorld),
// where only the bridge's script runs, in the top frame only: no page script
// and no frame can post to it. Every message therefore comes from the main
// frame's document, by way of that script.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "shell/platform.h"

namespace orvelin::gtk {

// The script world of the bridge's own script and of the handler "ipc".
inline constexpr const char* kBridgeWorld = "orvelin-bridge";

class PostedMessages {
public:
    // The address messages count as coming from: the main frame's, whose
    // document alone reaches the handler.
    using MainFrameUri = std::function<std::string()>;

    // Registers the handler "ipc" in the bridge's world on `content`; messages
    // go to `delegate` while the object lives.
    static Result<std::unique_ptr<PostedMessages>> create(WebKitUserContentManager* content,
                                                          shell::WindowDelegate& delegate,
                                                          MainFrameUri main_frame_uri);
    PostedMessages(const PostedMessages&) = delete;
    PostedMessages& operator=(const PostedMessages&) = delete;

private:
    PostedMessages(shell::WindowDelegate& delegate, MainFrameUri main_frame_uri)
        : m_delegate(delegate), m_main_frame_uri(std::move(main_frame_uri)) {}

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                      gpointer);
    void deliver_call_batch(JSCValue* array, WebKitScriptMessageReply* reply);
    double batch_text_length(JSCValue* array);

    shell::WindowDelegate& m_delegate;
    MainFrameUri m_main_frame_uri;
    SignalConnection m_received;
    // Sums the lengths of a batch's texts, in the context posted values come
    // in (which it keeps alive, so the pointer comparison stays sound).
    GObjectPtr<JSCValue> m_batch_length;
    JSCContext* m_batch_length_context = nullptr;
};

}  // namespace orvelin::gtk
