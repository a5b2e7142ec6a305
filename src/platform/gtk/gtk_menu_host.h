#pragma once

// Shows the application's menus with GTK: the installed menu as a GtkMenuBar
// above the web view of every window (with one GtkAccelGroup per window for
// the key equivalents), and context menus as pop-up GtkMenus.
//
// The menu model is the truth. Any change of an object in the installed menu
// rebuilds the bars from the model (once, from an idle callback), and a check
// item shows the state the model holds after its activation was reported.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/menu_host.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"

namespace orvelin::gtk {

class GtkNativeWindow;

class GtkMenuHost final : public shell::MenuHost {
public:
    GtkMenuHost() = default;
    ~GtkMenuHost() override;
    GtkMenuHost(const GtkMenuHost&) = delete;
    GtkMenuHost& operator=(const GtkMenuHost&) = delete;

    Result<void> install_app_menu(const std::shared_ptr<shell::Menu>& menu,
                                  const shell::AppMenuRegistrations& registrations) override;
    Result<void> register_window_menu(const std::shared_ptr<shell::Submenu>& submenu) override;
    Result<void> register_help_menu(const std::shared_ptr<shell::Submenu>& submenu) override;
    void popup(std::shared_ptr<shell::MenuContainer> menu, const std::string& window_label,
               std::optional<shell::LogicalPosition> at, std::function<void()> on_closed) override;

    // A new window gets the menu bar. The host notices by itself when the
    // window goes away.
    void attach_window(const std::string& label, GtkNativeWindow& window);

    // What the Quit item does: the application's terminate path.
    void set_terminate_handler(std::function<void()> handler) { m_terminate = std::move(handler); }

    // One rendered item: what its "activate" handler needs.
    struct ItemBinding {
        GtkMenuHost* host = nullptr;
        std::weak_ptr<shell::MenuObject> item;
        std::string window_label;
        GtkCheckMenuItem* check = nullptr;
    };

    // A menu shell with the bindings and signal connections of its items.
    struct RenderedMenu {
        GObjectPtr<GtkWidget> shell;
        std::vector<std::unique_ptr<ItemBinding>> bindings;
        std::vector<SignalConnection> signals;

        RenderedMenu() = default;
        RenderedMenu(RenderedMenu&&) = default;
        RenderedMenu& operator=(RenderedMenu&& other) noexcept;
        ~RenderedMenu();
        // Disconnects, then destroys the widgets (submenus included).
        void clear();
    };

private:
    struct WindowEntry {
        std::string label;
        GtkNativeWindow* window = nullptr;
        std::weak_ptr<int> lifetime;
        GObjectPtr<GtkAccelGroup> accel_group;
        RenderedMenu bar;
    };

    struct Popup {
        GtkMenuHost* host = nullptr;
        std::shared_ptr<shell::MenuContainer> menu;
        RenderedMenu rendered;
        std::function<void()> on_closed;
        guint close_source = 0;
    };

    void prune_windows();
    GtkNativeWindow* find_window(const std::string& label);
    void render_bar(WindowEntry& entry);
    void render_all_bars();
    void watch_installed_menu();
    void unwatch_all();
    void schedule_rebuild();
    void fill(RenderedMenu& rendered, GtkMenuShell* shell, const shell::MenuContainer& container,
              GtkAccelGroup* accel_group, const std::string& window_label);
    GtkWidget* make_item(RenderedMenu& rendered, const shell::MenuObjectPtr& object,
                         GtkAccelGroup* accel_group, const std::string& window_label);
    void on_activated(ItemBinding& binding);
    void perform_predefined(const shell::PredefinedMenuItem& item, const std::string& window_label);
    void show_about(const shell::PredefinedMenuItem& item, GtkNativeWindow* parent);
    void finish_popup(Popup* popup);

    static void on_item_activate(GtkMenuItem*, gpointer);
    static gboolean on_rebuild(gpointer);
    static void on_popup_deactivate(GtkMenuShell*, gpointer);
    static gboolean on_popup_closed(gpointer);

    std::shared_ptr<shell::Menu> m_app_menu;
    std::shared_ptr<shell::Submenu> m_window_menu;
    std::shared_ptr<shell::Submenu> m_help_menu;
    std::vector<std::unique_ptr<WindowEntry>> m_windows;
    std::vector<std::unique_ptr<Popup>> m_popups;
    // Change handlers on every object of the installed menu.
    std::vector<std::pair<std::weak_ptr<shell::MenuObject>, uint64_t>> m_watches;
    guint m_rebuild_source = 0;
    std::function<void()> m_terminate;
};

}  // namespace orvelin::gtk
