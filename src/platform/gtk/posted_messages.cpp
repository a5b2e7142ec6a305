#include "platform/gtk/posted_messages.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/message_reply.h"
#include "shell/scheme.h"

namespace orvelin::gtk {

namespace {

constexpr const char* kMessageHandler = "ipc";

// A posted text longer than this many UTF-16 code units (a script's string
// length) is converted in two steps: its first kPostedHeadUnits first, the
// rest only when the call asks for it (CallMessage::read_whole). Past the
// start, such a text holds more than shell::kSmallBodyLimit bytes of UTF-8
// (a unit is at least one byte).
constexpr int kPostedHeadUnits = 64 * 1024;
constexpr double kPostedWholeUnits = kPostedHeadUnits + shell::kSmallBodyLimit + 16;

// A posted text's UTF-8 bytes, read in place.
struct PostedText {
    std::shared_ptr<GBytes> bytes;
    std::string_view view() const {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        return {data ? data : "", data ? size : 0};
    }
};

PostedText utf8_of(JSCValue* text) {
    return {std::shared_ptr<GBytes>(jsc_value_to_string_as_bytes(text), g_bytes_unref)};
}

// A text's or an array's length; 0 when it has none.
double length_of(JSCValue* value) {
    auto length = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "length"));
    return length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
}

// A posted text as a call message: converted to UTF-8 and read in place, the
// message holding the converted bytes; a long one only in part until the
// call asks for the rest. A value that is not a text gives an empty one.
// `short_text` says the text is known not to be long.
shell::CallMessage call_message_of(JSCValue* value, std::string origin, bool short_text = false) {
    if (!value || !jsc_value_is_string(value)) return {{}, std::move(origin), nullptr, {}};
    if (short_text || length_of(value) <= kPostedWholeUnits) {
        auto text = std::make_shared<PostedText>(utf8_of(value));
        return {text->view(), std::move(origin), text, {}};
    }
    auto start = GObjectPtr<JSCValue>::adopt(jsc_value_object_invoke_method(
        value, "slice", G_TYPE_INT, 0, G_TYPE_INT, kPostedHeadUnits, G_TYPE_NONE));
    if (!start || !jsc_value_is_string(start.get())) return {{}, std::move(origin), nullptr, {}};
    // Holds the start, then the whole text once read; the posted value until then.
    struct LongText {
        PostedText held;
        GObjectPtr<JSCValue> posted;
    };
    auto text = std::make_shared<LongText>(LongText{utf8_of(start.get()), GObjectPtr<JSCValue>::ref(value)});
    auto read_whole = [text]() -> std::string_view {
        if (text->posted) {
            text->held = utf8_of(text->posted.get());
            text->posted.reset();
        }
        return text->held.view();
    };
    return {text->held.view(), std::move(origin), text, std::move(read_whole)};
}

}  // namespace

Result<std::unique_ptr<PostedMessages>> PostedMessages::create(WebKitUserContentManager* content,
                                                               shell::WindowDelegate& delegate,
                                                               MainFrameUri main_frame_uri) {
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                                kBridgeWorld))
        return Error{"failed to register the script message handler \"ipc\""};
    std::unique_ptr<PostedMessages> messages(new PostedMessages(delegate, std::move(main_frame_uri)));
    messages->m_received = SignalConnection(content, "script-message-with-reply-received::ipc",
                                            G_CALLBACK(on_script_message), messages.get());
    return messages;
}

gboolean PostedMessages::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<PostedMessages*>(data);
    guarded([&] {
        if (!value) return;
        if (jsc_value_is_array(value)) {
            self->deliver_call_batch(value, reply);
            return;
        }
        if (!jsc_value_is_string(value)) return;  // only texts
        // Only the main frame's document reaches the handler (see the header).
        auto message = call_message_of(value, self->m_main_frame_uri());
        if (message.text.empty() || message.text.front() != shell::kCallMessageMark) {
            // A call message, answered by script; the promise the page's
            // postMessage returned settles with undefined.
            std::string_view text = message.read_whole ? message.read_whole() : message.text;
            self->m_delegate.on_script_message(std::string(text), std::move(message.origin));
            return;
        }
        self->m_delegate.on_call_message(
            std::move(message), std::make_unique<GtkMessageReplier>(reply, jsc_value_get_context(value)));
    });
    return TRUE;
}

// An array of call texts: each becomes a call message of its own (an item
// that is not a text, an empty one); too long an array is left unanswered.
void PostedMessages::deliver_call_batch(JSCValue* array, WebKitScriptMessageReply* reply) {
    double length = length_of(array);
    if (!(length >= 1 && length <= static_cast<double>(shell::kMaxCallBatch))) return;
    std::string origin = m_main_frame_uri();
    // One length for the whole batch: the page scripts' batches are short,
    // so their items need no length of their own.
    const bool short_texts = batch_text_length(array) <= kPostedWholeUnits;
    std::vector<shell::CallMessage> messages;
    messages.reserve(static_cast<size_t>(length));
    for (guint i = 0; i < static_cast<guint>(length); ++i) {
        auto item = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property_at_index(array, i));
        messages.push_back(call_message_of(item.get(), origin, short_texts));
    }
    m_delegate.on_call_batch(std::move(messages),
                             std::make_unique<GtkMessageReplier>(reply, jsc_value_get_context(array)));
}

// The sum of the lengths of an array's texts (other items count nothing);
// infinity when it cannot be read.
double PostedMessages::batch_text_length(JSCValue* array) {
    JSCContext* context = jsc_value_get_context(array);
    if (!m_batch_length || m_batch_length_context != context) {
        m_batch_length = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(
            context,
            "(function (items) { let n = 0; for (let i = 0; i < items.length; i++)"
            " if (typeof items[i] === 'string') n += items[i].length; return n; })",
            -1));
        m_batch_length_context = context;
    }
    if (!m_batch_length || !jsc_value_is_function(m_batch_length.get())) return HUGE_VAL;
    auto total = GObjectPtr<JSCValue>::adopt(
        jsc_value_function_call(m_batch_length.get(), JSC_TYPE_VALUE, array, G_TYPE_NONE));
    return total && jsc_value_is_number(total.get()) ? jsc_value_to_double(total.get()) : HUGE_VAL;
}

}  // namespace orvelin::gtk
