#include "platform/gtk/gtk_webview.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/url.h"
#include "orvelin_gtk_embedded.h"
#include "platform/gtk/callback_guard.h"
#include "platform/gtk/message_reply.h"
#include "shell/scheme.h"

namespace orvelin::gtk {

namespace {

constexpr const char* kMessageHandler = "ipc";
// Scripts are batched up to this many bytes; a larger one goes on its own.
constexpr size_t kScriptBatchLimit = 64 * 1024;

void add_user_script(WebKitUserContentManager* content, std::string_view source) {
    std::string text(source);
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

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

GObjectPtr<WebKitSettings> make_settings(bool mock_capture_devices) {
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    WebKitSettings* s = settings.get();
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    // There is no inspector in this program, whatever a page or a key press asks.
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_enable_tabs_to_links(s, TRUE);
    if (mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(s, TRUE);
    return settings;
}

const char* editing_command_name(shell::EditingCommand command) {
    switch (command) {
        case shell::EditingCommand::Copy: return WEBKIT_EDITING_COMMAND_COPY;
        case shell::EditingCommand::Cut: return WEBKIT_EDITING_COMMAND_CUT;
        case shell::EditingCommand::Paste: return WEBKIT_EDITING_COMMAND_PASTE;
        case shell::EditingCommand::SelectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        case shell::EditingCommand::Undo: return WEBKIT_EDITING_COMMAND_UNDO;
        case shell::EditingCommand::Redo: return WEBKIT_EDITING_COMMAND_REDO;
    }
    return nullptr;
}

}  // namespace

GtkNativeWebView::GtkNativeWebView(shell::WindowDelegate& delegate,
                                   std::shared_ptr<WebContextHost> host)
    : m_delegate(delegate), m_host(std::move(host)) {}

Result<std::unique_ptr<GtkNativeWebView>> GtkNativeWebView::create(
    const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate,
    std::shared_ptr<WebContextHost> host) {
    std::unique_ptr<GtkNativeWebView> view(new GtkNativeWebView(delegate, std::move(host)));
    if (auto built = view->build(attributes); !built) return built.error();
    return view;
}

Result<void> GtkNativeWebView::build(const shell::WindowAttributes& attributes) {
    m_content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The web view's own window.ipc comes first, then the bridge's scripts in order.
    add_user_script(m_content.get(), scripts::kIpcObject);
    for (const std::string& source : attributes.user_scripts) add_user_script(m_content.get(), source);
    // One handler serves every way the page posts: a text starting with the
    // call mark is a call whose promise is settled with its answer, an array
    // of such texts a batch of them, and any other text a call message
    // answered by an evaluated script.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            m_content.get(), kMessageHandler, nullptr))
        return Error{"failed to register the script message handler \"ipc\""};
    m_signals.emplace_back(m_content.get(), "script-message-with-reply-received::ipc",
                           G_CALLBACK(on_script_message), this);

    auto settings = make_settings(m_host->mock_capture_devices());
    g_autoptr(WebKitWebsitePolicies) policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* widget = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", m_host->context(), "user-content-manager",
        m_content.get(), "settings", settings.get(), "website-policies", policies, nullptr));
    if (!widget) return Error{"failed to create the web view"};
    m_view = GObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(widget));

    WebKitWebView* view = m_view.get();
    m_signals.emplace_back(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    m_signals.emplace_back(view, "create", G_CALLBACK(on_create), this);
    m_signals.emplace_back(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                           this);
    m_signals.emplace_back(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
    m_signals.emplace_back(view, "context-menu", G_CALLBACK(on_context_menu), this);
    m_signals.emplace_back(view, "button-press-event", G_CALLBACK(on_button_press), this);
    m_signals.emplace_back(view, "load-changed", G_CALLBACK(on_load_changed), this);
    m_permissions = std::make_unique<PagePermissions>(view, *m_host);
    if (attributes.drag_drop_enabled)
        m_drop_target = std::make_unique<FileDropTarget>(GTK_WIDGET(view), m_delegate);

    m_host->add_route(view, &m_delegate);
    return {};
}

GtkNativeWebView::~GtkNativeWebView() { detach(); }

void GtkNativeWebView::detach() {
    if (!m_attached) return;
    m_attached = false;
    m_permissions.reset();  // withdraws what the page asked
    drop_pending_scripts();
    m_drop_target.reset();
    m_signals.clear();
    if (m_view && m_host) m_host->remove_route(m_view.get());
}

void GtkNativeWebView::load(const std::string& url) {
    if (!m_attached) return;
    flush_scripts();  // scripts handed over before the load still go first
    webkit_web_view_load_uri(m_view.get(), url.c_str());
}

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
void GtkNativeWebView::evaluate_script(std::string script) {
    if (!m_attached) return;
    // GLib reads the clock once per turn of the loop and hands every source
    // dispatched in that turn the same time, which tells the turns apart.
    GSource* current = g_main_current_source();
    gint64 turn = current ? g_source_get_time(current) : -1;
    bool same_turn = turn >= 0 && turn == m_last_turn;
    m_last_turn = turn;
    if (m_pending_scripts.empty() && !same_turn) {
        webkit_web_view_evaluate_javascript(m_view.get(), script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return;
    }
    if (m_pending_bytes + script.size() > kScriptBatchLimit) flush_scripts();
    m_pending_bytes += script.size();
    m_pending_scripts.push_back(std::move(script));
    if (!m_flush_source)
        m_flush_source = g_idle_add_full(G_PRIORITY_DEFAULT, on_flush_scripts, this, nullptr);
}

gboolean GtkNativeWebView::on_flush_scripts(gpointer data) {
    auto* self = static_cast<GtkNativeWebView*>(data);
    self->m_flush_source = 0;
    guarded([&] { self->flush_scripts(); });
    return G_SOURCE_REMOVE;
}

void GtkNativeWebView::flush_scripts() {
    if (m_flush_source) {
        g_source_remove(m_flush_source);
        m_flush_source = 0;
    }
    auto scripts = std::exchange(m_pending_scripts, {});
    m_pending_bytes = 0;
    if (!m_attached || scripts.empty()) return;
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
    webkit_web_view_evaluate_javascript(m_view.get(), batch.data(),
                                        static_cast<gssize>(batch.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkNativeWebView::drop_pending_scripts() {
    if (m_flush_source) {
        g_source_remove(m_flush_source);
        m_flush_source = 0;
    }
    m_pending_scripts.clear();
    m_pending_bytes = 0;
}

std::string GtkNativeWebView::main_frame_uri() const {
    if (!m_attached) return {};
    const char* uri = webkit_web_view_get_uri(m_view.get());
    return uri ? uri : "";
}

namespace {

// The height of the visible menu bars packed before `widget` in its box.
int menu_bar_height_above(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent || !GTK_IS_BOX(parent)) return 0;
    int height = 0;
    GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
    for (GList* child = children; child && child->data != widget; child = child->next) {
        GtkWidget* sibling = GTK_WIDGET(child->data);
        if (GTK_IS_MENU_BAR(sibling) && gtk_widget_get_visible(sibling))
            height += gtk_widget_get_allocated_height(sibling);
    }
    g_list_free(children);
    return height;
}

}  // namespace

shell::PhysicalPosition GtkNativeWebView::position() const {
    if (!m_attached) return {};
    GtkWidget* widget = GTK_WIDGET(m_view.get());
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    // Measured from the window's content (its child), not the toplevel: under
    // client-side decorations the toplevel also holds the title bar GTK draws
    // and a shadow margin around it.
    GtkWidget* content = GTK_IS_BIN(toplevel) ? gtk_bin_get_child(GTK_BIN(toplevel)) : nullptr;
    int x = 0, y = 0;
    if (content && content != widget)
        gtk_widget_translate_coordinates(widget, content, 0, 0, &x, &y);
    // The content area begins below the menu bar, which is window chrome like
    // the title bar: the position is measured from there, so a web view
    // filling the content area is at (0, 0).
    y -= menu_bar_height_above(widget);
    int scale = gtk_widget_get_scale_factor(widget);
    return {x * scale, y * scale};
}

shell::PhysicalSize GtkNativeWebView::size() const {
    if (!m_attached) return {};
    GtkWidget* widget = GTK_WIDGET(m_view.get());
    int scale = gtk_widget_get_scale_factor(widget);
    return {static_cast<uint32_t>(std::max(0, gtk_widget_get_allocated_width(widget) * scale)),
            static_cast<uint32_t>(std::max(0, gtk_widget_get_allocated_height(widget) * scale))};
}

void GtkNativeWebView::execute_editing_command(shell::EditingCommand command) {
    if (!m_attached) return;
    if (const char* name = editing_command_name(command))
        webkit_web_view_execute_editing_command(m_view.get(), name);
}

gboolean GtkNativeWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer) {
    return guarded_or<gboolean>(FALSE, [&]() -> gboolean {
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(navigation);
                WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                // Any site may be loaded; only what does not parse as a URL is refused.
                if (uri && parse_url(uri))
                    webkit_policy_decision_use(decision);
                else
                    webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                // target="_blank" links and forms: no second window, nothing loaded.
                webkit_policy_decision_ignore(decision);
                return TRUE;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                // The engine would turn a type it cannot show into a download;
                // here it is shown (or not) in place, never saved.
                webkit_policy_decision_use(decision);
                return TRUE;
        }
        return FALSE;
    });
}

GtkWidget* GtkNativeWebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // window.open gets null and nothing is created
}

void GtkNativeWebView::on_web_process_terminated(WebKitWebView* view,
                                                 WebKitWebProcessTerminationReason, gpointer data) {
    guarded([&] {
        if (auto& permissions = static_cast<GtkNativeWebView*>(data)->m_permissions) {
            permissions->withdraw();
            permissions->forget_document();
        }
        webkit_web_view_reload(view);
    });
}

// The engine reports the end of a load that failed as finished too.
void GtkNativeWebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    guarded([&] { static_cast<GtkNativeWebView*>(data)->m_host->page_loaded(); });
}

gboolean GtkNativeWebView::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    // No dialog is shown; the page's call returns at once.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            break;  // unanswered: prompt() returns null
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // Nobody can be asked whether to stay, so the page is left.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
    }
    return TRUE;
}

gboolean GtkNativeWebView::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                           WebKitHitTestResult*, gpointer) {
    guarded([&] {
        GList* items = webkit_context_menu_get_items(menu);
        std::vector<WebKitContextMenuItem*> inspect;
        for (GList* item = items; item; item = item->next) {
            auto* menu_item = static_cast<WebKitContextMenuItem*>(item->data);
            if (webkit_context_menu_item_get_stock_action(menu_item) ==
                WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)
                inspect.push_back(menu_item);
        }
        for (WebKitContextMenuItem* item : inspect) webkit_context_menu_remove(menu, item);
    });
    return FALSE;
}

// A page opens its context menu from the "contextmenu" event, which the
// engine fires on the button press; the menu then reaches the screen a bridge
// call later, often before the button is released. GTK ties a pop-up to the
// press that opened it (its button, device and time): without that, the
// release of the same click counts as a click outside the menu and closes it
// at once. So the view keeps its last press for a short while.
gboolean GtkNativeWebView::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkNativeWebView*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
        self->m_last_press.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
        self->m_last_press_at = g_get_monotonic_time();
    }
    return FALSE;  // the engine handles the press as usual
}

GdkEventPtr GtkNativeWebView::take_recent_button_press() {
    // Long enough for the page's answer on a loaded machine; short enough
    // that a menu opened later for another reason is not tied to an old
    // press, whose time would no longer be valid for the menu's grab.
    constexpr gint64 kRecent = 2 * G_USEC_PER_SEC;
    GdkEventPtr press = std::move(m_last_press);
    if (press && g_get_monotonic_time() - m_last_press_at > kRecent) press.reset();
    return press;
}

gboolean GtkNativeWebView::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkNativeWebView*>(data);
    guarded([&] {
        if (!self->m_attached || !value) return;
        if (jsc_value_is_array(value)) {
            self->deliver_call_batch(value, reply);
            return;
        }
        if (!jsc_value_is_string(value)) return;  // only texts
        // The engine does not say which frame posted: the main frame stands
        // for all of them, and the invoke key (held only by the top frame's
        // scripts) keeps other frames out.
        auto message = call_message_of(value, self->main_frame_uri());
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
void GtkNativeWebView::deliver_call_batch(JSCValue* array, WebKitScriptMessageReply* reply) {
    double length = length_of(array);
    if (!(length >= 1 && length <= static_cast<double>(shell::kMaxCallBatch))) return;
    std::string origin = main_frame_uri();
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
double GtkNativeWebView::batch_text_length(JSCValue* array) {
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
