#pragma once

// A GtkWindow holding a vertical box: an optional menu bar on top, the web
// view filling the rest. The bar is window chrome: "inner" means the web
// view's area, which is the window as the page knows it; "outer" adds the
// menu bar and the title bar with the frame around it (the window manager's,
// or the one GTK draws), never the invisible shadow margin. Positions are
// global on X11 and relative to the visible frame on Wayland
// (window_frame.h). Sizes and positions are reported in physical pixels:
// GTK's logical pixels times the window's integer scale factor.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_webview.h"
#include "platform/gtk/signal_connection.h"
#include "platform/gtk/system_theme.h"
#include "platform/gtk/web_context.h"
#include "shell/platform.h"

namespace orvelin::gtk {

class GtkNativeWindow final : public shell::NativeWindow {
public:
    static Result<std::unique_ptr<GtkNativeWindow>> create(const shell::WindowAttributes& attributes,
                                                           shell::WindowDelegate& delegate,
                                                           std::shared_ptr<WebContextHost> host,
                                                           std::shared_ptr<SystemTheme> theme,
                                                           std::function<void(GtkNativeWindow&)> before_show = {});
    ~GtkNativeWindow() override;
    GtkNativeWindow(const GtkNativeWindow&) = delete;
    GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

    // Puts a menu bar above the web view, replacing any earlier one; null removes it.
    void set_menu_bar_widget(GtkWidget* menu_bar);
    GtkWindow* gtk_window() const { return m_window.get(); }
    GtkNativeWebView& gtk_web_view() const { return *m_webview; }
    // False once GTK destroyed the window.
    bool alive() const { return m_alive; }
    // Expires when this object is deleted, for holders of a plain pointer.
    std::weak_ptr<int> lifetime_token() const { return m_lifetime; }

    std::string title() const override;
    double scale_factor() const override;
    shell::PhysicalPosition inner_position() const override;
    shell::PhysicalPosition outer_position() const override;
    shell::PhysicalSize inner_size() const override;
    shell::PhysicalSize outer_size() const override;
    shell::WindowState state() const override;
    shell::Theme theme() const override;
    std::optional<shell::Monitor> current_monitor() const override;

    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void set_fullscreen(bool fullscreen) override;
    void request_close() override;
    void destroy() override;

    shell::NativeWebView& webview() override { return *m_webview; }

private:
    GtkNativeWindow(const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate,
                    std::shared_ptr<SystemTheme> theme);
    Result<void> build(const shell::WindowAttributes& attributes, std::shared_ptr<WebContextHost> host,
                       const std::function<void(GtkNativeWindow&)>& before_show);
    Result<void> apply_icon(const shell::ImageView& icon);
    void place(const shell::WindowAttributes& attributes, shell::LogicalSize size);
    void show(const shell::WindowAttributes& attributes);
    int scale() const;
    GdkWindow* gdk_window() const;

    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
    static void on_destroy(GtkWidget*, gpointer);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer);
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer);
    static void on_scale_factor(GObject*, GParamSpec*, gpointer);
    static void on_realize(GtkWidget*, gpointer);
    static void on_web_view_allocate(GtkWidget*, GdkRectangle*, gpointer);
    void apply_max_size();

    shell::WindowDelegate& m_delegate;
    std::shared_ptr<SystemTheme> m_theme;
    int m_theme_subscription = 0;
    GObjectPtr<GtkWindow> m_window;
    GObjectPtr<GtkWidget> m_box;
    GObjectPtr<GtkWidget> m_menu_bar;
    int m_menu_bar_height = 0;  // logical pixels
    std::optional<shell::LogicalSize> m_max_inner_size;
    std::unique_ptr<GtkNativeWebView> m_webview;
    bool m_alive = true;
    bool m_maximizable = true;
    bool m_minimizable = true;
    bool m_keep_above = false;
    // What was last reported, so that Resized and Moved mean a real change.
    shell::PhysicalSize m_reported_size;
    std::optional<shell::PhysicalPosition> m_reported_position;
    // Lets a signal handler notice that the delegate destroyed this object.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::vector<SignalConnection> m_signals;
};

}  // namespace orvelin::gtk
