#pragma once

// The WebKitWebView of a window: its settings and page scripts, with its
// parts each in a file of its own: what pages post to the handler "ipc"
// (posted_messages.h), the scripts evaluated in it (script_queue.h), what
// its pages may do (view_policies.h), what they ask of the person
// (page_permissions.h), files dropped on it (file_drop.h) and what it shows
// when a page cannot be loaded or its web process ends (error_pages.h).

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/error_pages.h"
#include "platform/gtk/file_drop.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_permissions.h"
#include "platform/gtk/posted_messages.h"
#include "platform/gtk/script_queue.h"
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

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer);
    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);

    shell::WindowDelegate& m_delegate;
    std::shared_ptr<WebContextHost> m_host;
    GObjectPtr<WebKitUserContentManager> m_content;
    GObjectPtr<WebKitWebView> m_view;
    bool m_attached = true;
    std::vector<SignalConnection> m_signals;
    std::unique_ptr<PostedMessages> m_messages;
    std::unique_ptr<ScriptQueue> m_scripts;
    std::unique_ptr<FileDropTarget> m_drop_target;
    std::unique_ptr<PagePermissions> m_permissions;
    std::unique_ptr<ErrorPages> m_error_pages;
    GdkEventPtr m_last_press;
    gint64 m_last_press_at = 0;  // monotonic microseconds
};

}  // namespace orvelin::gtk
