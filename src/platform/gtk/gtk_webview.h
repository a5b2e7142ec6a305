#pragma once

// The WebKitWebView of a window: its settings, page scripts, the script
// message handler "ipc", the policies (navigation, new windows, downloads,
// script dialogs, inspector, crashed content), the file drop target, and
// what its pages ask of the person (page_permissions.h).

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/file_drop.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_permissions.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/web_context.h"
#include "shell/platform.h"

namespace orvelin::gtk {

struct GdkEventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

class GtkNativeWebView final : public shell::NativeWebView {
public:
    static Result<std::unique_ptr<GtkNativeWebView>> create(const shell::WindowAttributes& attributes,
                                                            shell::WindowDelegate& delegate,
                                                            std::shared_ptr<WebContextHost> host);
    ~GtkNativeWebView() override;
    GtkNativeWebView(const GtkNativeWebView&) = delete;
    GtkNativeWebView& operator=(const GtkNativeWebView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_view.get()); }
    // The window is gone: the view no longer exists for the engine, so every
    // operation becomes a no-op and no request is routed to the delegate.
    void detach();
    void load(const std::string& url);

    void evaluate_script(std::string script) override;
    std::string main_frame_uri() const override;
    shell::PhysicalPosition position() const override;
    shell::PhysicalSize size() const override;
    void execute_editing_command(shell::EditingCommand command) override;

    // The button press that a pop-up menu opened now would answer, if there
    // was one on this view moments ago; each press is handed out once.
    GdkEventPtr take_recent_button_press();

private:
    GtkNativeWebView(shell::WindowDelegate& delegate, std::shared_ptr<WebContextHost> host);
    Result<void> build(const shell::WindowAttributes& attributes);

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer);
    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    void deliver_call_batch(JSCValue* array, WebKitScriptMessageReply* reply);
    double batch_text_length(JSCValue* array);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                      gpointer);
    static gboolean on_flush_scripts(gpointer);
    void flush_scripts();
    void drop_pending_scripts();

    shell::WindowDelegate& m_delegate;
    std::shared_ptr<WebContextHost> m_host;
    GObjectPtr<WebKitUserContentManager> m_content;
    // Sums the lengths of a batch's texts, in the context posted values come
    // in (which it keeps alive, so the pointer comparison stays sound).
    GObjectPtr<JSCValue> m_batch_length;
    JSCContext* m_batch_length_context = nullptr;
    GObjectPtr<WebKitWebView> m_view;
    bool m_attached = true;
    std::vector<SignalConnection> m_signals;
    std::unique_ptr<FileDropTarget> m_drop_target;
    std::unique_ptr<PagePermissions> m_permissions;
    // Scripts handed over since the last flush, evaluated together once the
    // main loop comes round again (see evaluate_script).
    std::vector<std::string> m_pending_scripts;
    size_t m_pending_bytes = 0;
    guint m_flush_source = 0;
    gint64 m_last_turn = -1;  // the main-loop turn of the last script handed over
    GdkEventPtr m_last_press;
    gint64 m_last_press_at = 0;  // monotonic microseconds
};

}  // namespace orvelin::gtk
