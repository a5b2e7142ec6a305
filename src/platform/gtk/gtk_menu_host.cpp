/*
 * Renders the shell's menu model as GTK widgets: a menu bar for every attached window, and context
 * menus on request. Both go through fill() and make_item(), which call each other for submenus and
 * collect signals and bindings in one RenderedMenu that owns the result. An activation travels
 * from the GTK item through its binding back to the model object, or to perform_predefined() for
 * built-in actions. Change handlers on the installed menu queue a single idle rebuild that
 * replaces the bars whole. Queued idle sources and handlers hold raw pointers to the host or a
 * popup, so the destructor has to remove them.
 */
#include "platform/gtk/gtk_menu_host.h"

#include <algorithm>

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/rgba_pixbuf.h"
#include "platform/gtk/toolkit_names.h"

namespace orvelin::gtk {

namespace {

// The nominal size of GTK_ICON_SIZE_MENU, so that page images and themed icons take up the same
// room.
constexpr int kIconPixels = 16;

// Menu icons are small; the page's pixels are scaled to the menu's icon size
// (a size of 0 keeps them as they are).
GObjectPtr<GdkPixbuf> image_pixbuf(const shell::RgbaImage& image, int size) {
    // The result is null when the pixels cannot be made into a pixbuf; callers test for that. An
    // image already at the wanted size is returned without a scaling pass.
    auto pixbuf = pixbuf_from_rgba({image.rgba().data(), image.width(), image.height()});
    if (!pixbuf || size <= 0 ||
        (gdk_pixbuf_get_width(pixbuf.get()) == size && gdk_pixbuf_get_height(pixbuf.get()) == size))
        return pixbuf;
    // Scaling forces a square: a 32 by 16 image becomes 16 by 16 for a menu, its proportions not
    // kept.
    return GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
}

// Null means the image gave no pixbuf, and labelled_item() then packs the label alone. A native
// icon is looked up by name in the icon theme instead of being drawn from pixels.
GtkWidget* icon_image(const shell::MenuIcon& icon) {
    if (const auto* named = std::get_if<shell::NativeIcon>(&icon)) {
        std::string name(freedesktop_icon_name(*named));
        return gtk_image_new_from_icon_name(name.c_str(), GTK_ICON_SIZE_MENU);
    }
    auto pixbuf = image_pixbuf(std::get<shell::RgbaImage>(icon), kIconPixels);
    // The image widget takes its own reference to the pixbuf, so ours can end with this function.
    return pixbuf ? gtk_image_new_from_pixbuf(pixbuf.get()) : nullptr;
}

// A menu item whose label shows the text as it is: the model already removed
// the mnemonic markers, so an underscore is just an underscore.
GtkWidget* labelled_item(const shell::MenuObject& object) {
    GtkWidget* item = nullptr;
    // The check kind is tested first, so a check item that also has an icon is shown with its
    // check mark and without the icon.
    if (object.kind() == shell::MenuKind::Check) {
        item = gtk_check_menu_item_new_with_label(object.text().c_str());
    } else if (object.icon()) {
        item = gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        if (GtkWidget* image = icon_image(*object.icon()))
            gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        GtkWidget* label = gtk_accel_label_new(object.text().c_str());
        gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        // A label built by hand does not know whose shortcut to show; this ties it to the item
        // that add_accelerator() later gives one.
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    } else {
        item = gtk_menu_item_new_with_label(object.text().c_str());
    }
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), FALSE);
    return item;
}

// Registers the shortcut with the window's group and makes the item show it. Context menus pass no
// group, so their items have neither.
void add_accelerator(GtkWidget* item, GtkAccelGroup* accel_group,
                     const std::optional<shell::Accelerator>& accelerator) {
    if (!accel_group || !accelerator) return;
    std::string text = gtk_accelerator_string(*accelerator);
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accelerator_parse(text.c_str(), &key, &modifiers);
    // GTK reports text it cannot parse as key 0; the item then stays usable by pointer but gets no
    // shortcut.
    if (key == 0) return;
    gtk_widget_add_accelerator(item, "activate", accel_group, key, modifiers, GTK_ACCEL_VISIBLE);
}

// No value means the kind is not an editing command, and perform_predefined() goes on to its own
// switch.
std::optional<shell::EditingCommand> editing_command(shell::PredefinedKind kind) {
    switch (kind) {
    case shell::PredefinedKind::Copy: return shell::EditingCommand::Copy;
    case shell::PredefinedKind::Cut: return shell::EditingCommand::Cut;
    case shell::PredefinedKind::Paste: return shell::EditingCommand::Paste;
    case shell::PredefinedKind::SelectAll: return shell::EditingCommand::SelectAll;
    case shell::PredefinedKind::Undo: return shell::EditingCommand::Undo;
    case shell::PredefinedKind::Redo: return shell::EditingCommand::Redo;
    default: return std::nullopt;
    }
}

// The kind is compared before the cast, which is valid only for a predefined item. A null object
// counts as no separator.
bool is_separator(const shell::MenuObjectPtr& object) {
    return object && object->kind() == shell::MenuKind::Predefined &&
           static_cast<const shell::PredefinedMenuItem&>(*object).predefined_kind() ==
               shell::PredefinedKind::Separator;
}

// Walks the tree depth first and lists each object once. An item placed in two submenus therefore
// gets one change handler, and a container met again is not walked again, which also ends the
// recursion if containers form a loop.
void collect_objects(const shell::MenuObjectPtr& object, std::vector<shell::MenuObjectPtr>& out) {
    if (!object) return;
    if (std::find(out.begin(), out.end(), object) != out.end()) return;
    out.push_back(object);
    if (object->is_container())
        for (const auto& child : static_cast<const shell::MenuContainer&>(*object).children())
            collect_objects(child, out);
}

}  // namespace

// --- RenderedMenu ---------------------------------------------------------

GtkMenuHost::RenderedMenu& GtkMenuHost::RenderedMenu::operator=(RenderedMenu&& other) noexcept {
    // The old widgets go before the new ones move in. Without the self-assignment test, clear()
    // would destroy the very menu being assigned.
    if (this != &other) {
        clear();
        shell = std::move(other.shell);
        bindings = std::move(other.bindings);
        signals = std::move(other.signals);
    }
    return *this;
}

GtkMenuHost::RenderedMenu::~RenderedMenu() { clear(); }

// The order matters: handlers are disconnected while their items still exist, so destroying the
// menu cannot call back into the host, and the bindings go last because each handler's data is a
// raw pointer to one.
void GtkMenuHost::RenderedMenu::clear() {
    signals.clear();
    // Destroying a menu shell destroys its items and their submenus, and
    // takes a packed bar out of its window.
    if (shell) gtk_widget_destroy(shell.get());
    // Destroying the widget makes its other holders let go; the memory is kept until this last
    // reference of ours is dropped too.
    shell.reset();
    bindings.clear();
}

// --- GtkMenuHost ----------------------------------------------------------

GtkMenuHost::~GtkMenuHost() {
    // A source left in the main loop would run later with a pointer to a host, or below to a
    // popup, that no longer exists.
    if (m_rebuild_source) g_source_remove(m_rebuild_source);
    m_rebuild_source = 0;
    for (auto& popup : m_popups)
        if (popup->close_source) g_source_remove(popup->close_source);
    // Menus still open are taken down here without their on_closed being called.
    m_popups.clear();
    // The model may outlive the host, and its change handlers capture the host's address.
    unwatch_all();
}

Result<void> GtkMenuHost::install_app_menu(const std::shared_ptr<shell::Menu>& menu,
                                           const shell::AppMenuRegistrations& registrations) {
    // A null menu is refused before anything changes, so the menu installed earlier stays in
    // place. Otherwise both registrations are replaced along with the menu.
    if (!menu) return Error{"menu error: no menu to install"};
    m_app_menu = menu;
    m_window_menu = registrations.window_menu;
    m_help_menu = registrations.help_menu;
    watch_installed_menu();
    render_all_bars();
    return {};
}

// The desktop has no application-wide Window or Help menu: remembered only.
Result<void> GtkMenuHost::register_window_menu(const std::shared_ptr<shell::Submenu>& submenu) {
    m_window_menu = submenu;
    return {};
}

Result<void> GtkMenuHost::register_help_menu(const std::shared_ptr<shell::Submenu>& submenu) {
    m_help_menu = submenu;
    return {};
}

// Windows may be attached before a menu is installed: the entry then has no bar, and
// install_app_menu() gives it one through render_all_bars().
void GtkMenuHost::attach_window(const std::string& label, GtkNativeWindow& window) {
    prune_windows();
    auto entry = std::make_unique<WindowEntry>();
    entry->label = label;
    entry->window = &window;
    entry->lifetime = window.lifetime_token();
    render_bar(*entry);
    m_windows.push_back(std::move(entry));
}

void GtkMenuHost::prune_windows() {
    // The token is tested first because the window is held by raw pointer: once the token has
    // expired, even asking alive() would read freed memory.
    std::erase_if(m_windows, [](const std::unique_ptr<WindowEntry>& entry) {
        return entry->lifetime.expired() || !entry->window->alive();
    });
}

// Entries are not pruned here, so each match is tested for life again. If two living windows share
// a label, the one attached first is found.
GtkNativeWindow* GtkMenuHost::find_window(const std::string& label) {
    for (auto& entry : m_windows)
        if (entry->label == label && !entry->lifetime.expired() && entry->window->alive())
            return entry->window;
    return nullptr;
}

void GtkMenuHost::render_all_bars() {
    prune_windows();
    for (auto& entry : m_windows) render_bar(*entry);
}

// Builds the new bar completely, hands it to the window, and only then drops the old one. With no
// menu installed, the window is given a null bar and an empty shortcut group.
void GtkMenuHost::render_bar(WindowEntry& entry) {
    GtkWindow* window = entry.window->gtk_window();
    RenderedMenu bar;
    auto accel_group = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
    if (m_app_menu) {
        bar.shell = GObjectPtr<GtkWidget>::ref(gtk_menu_bar_new());
        fill(bar, GTK_MENU_SHELL(bar.shell.get()), *m_app_menu, accel_group.get(), entry.label);
    }
    // The old group has to leave the window, or it would stay attached beside the new one after
    // each rebuild.
    if (entry.accel_group) gtk_window_remove_accel_group(window, entry.accel_group.get());
    gtk_window_add_accel_group(window, accel_group.get());
    entry.accel_group = std::move(accel_group);
    entry.window->set_menu_bar_widget(bar.shell.get());
    entry.bar = std::move(bar);  // the old bar is destroyed here
}

void GtkMenuHost::fill(RenderedMenu& rendered, GtkMenuShell* shell,
                       const shell::MenuContainer& container, GtkAccelGroup* accel_group,
                       const std::string& window_label) {
    // Items this desktop does not show (Services, Hide Others, ...) leave
    // their separators behind; two of those in a row are shown as one.
    bool after_separator = false;
    bool skipped_since = false;
    for (const auto& child : container.children()) {
        bool separator = is_separator(child);
        // With separator, Services, separator, Quit, the first separator is appended, Services
        // yields no item and sets skipped_since, and the second separator is dropped, leaving one
        // line above Quit. Two separators that are neighbours in the model itself are both kept,
        // as nothing was skipped between them.
        if (separator && after_separator && skipped_since) continue;
        GtkWidget* item = make_item(rendered, child, accel_group, window_label);
        if (!item) {
            skipped_since = true;
            continue;
        }
        gtk_menu_shell_append(shell, item);
        after_separator = separator;
        skipped_since = false;
    }
}

// Null means that nothing is shown for this object: it is missing, it is a whole menu, which
// cannot be an item, or it is a predefined item that Linux does not have. Items inside submenus
// add their signals and bindings to the same RenderedMenu, so one clear() covers the full tree.
GtkWidget* GtkMenuHost::make_item(RenderedMenu& rendered, const shell::MenuObjectPtr& object,
                                  GtkAccelGroup* accel_group, const std::string& window_label) {
    using shell::MenuKind;
    if (!object || object->kind() == MenuKind::Menu) return nullptr;
    if (object->kind() == MenuKind::Predefined) {
        auto kind = static_cast<const shell::PredefinedMenuItem&>(*object).predefined_kind();
        if (!shell::predefined_shown_on(kind, shell::MenuPlatform::Linux)) return nullptr;
        if (kind == shell::PredefinedKind::Separator) return gtk_separator_menu_item_new();
    }

    GtkWidget* item = labelled_item(*object);
    gtk_widget_set_sensitive(item, object->enabled());

    if (object->kind() == MenuKind::Submenu) {
        GtkWidget* menu = gtk_menu_new();
        if (accel_group) gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
        fill(rendered, GTK_MENU_SHELL(menu), static_cast<const shell::MenuContainer&>(*object),
             accel_group, window_label);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        // A submenu's own item returns before a binding is made, so opening it reports no
        // activation.
        return item;
    }

    add_accelerator(item, accel_group, shell::shown_accelerator(*object, shell::MenuPlatform::Linux));
    auto binding = std::make_unique<ItemBinding>();
    binding->host = this;
    // The binding only observes the model object, so an item on screen does not keep a removed one
    // alive. The window is remembered by label and looked up when the item is chosen, since it may
    // have closed by then.
    binding->item = object;
    binding->window_label = window_label;
    if (object->kind() == MenuKind::Check) {
        binding->check = GTK_CHECK_MENU_ITEM(item);
        // Set before the handler is connected, so showing the initial state is not taken for a
        // choice by the user.
        gtk_check_menu_item_set_active(binding->check, object->checked());
    }
    // The handler gets the binding's heap address, which stays the same when the pointer moves
    // into the vector below and when that vector grows.
    rendered.signals.emplace_back(item, "activate", G_CALLBACK(on_item_activate), binding.get());
    rendered.bindings.push_back(std::move(binding));
    return item;
}

void GtkMenuHost::on_item_activate(GtkMenuItem*, gpointer data) {
    auto* binding = static_cast<ItemBinding*>(data);
    guarded([&] { binding->host->on_activated(*binding); });
}

void GtkMenuHost::on_activated(ItemBinding& binding) {
    // The object may have left the model while its widget was still waiting for the rebuild; such
    // a click does nothing. Otherwise this reference keeps it alive through the handlers.
    shell::MenuObjectPtr item = binding.item.lock();
    if (!item) return;
    if (item->kind() == shell::MenuKind::Predefined) {
        // Copied: the action may close the window whose bar holds the binding.
        std::string label = binding.window_label;
        perform_predefined(static_cast<const shell::PredefinedMenuItem&>(*item), label);
        return;
    }
    // GTK has already flipped a check item on its own; the model decides
    // what it shows. Setting the state emits "toggled", never "activate",
    // so this does not come back here.
    GtkCheckMenuItem* check = binding.check;
    // Reporting the activation can run code that closes the window and destroys the bar, binding
    // included. The pointer copied above and this extra reference keep the widget readable
    // afterwards, and the binding is not touched again.
    GObjectPtr<GtkCheckMenuItem> keep = check ? GObjectPtr<GtkCheckMenuItem>::ref(check) : nullptr;
    report_activation(*item);
    if (check && gtk_check_menu_item_get_active(check) != gboolean(item->checked()))
        gtk_check_menu_item_set_active(check, item->checked());
}

// The window may be null when its label no longer matches a living one. Actions on a single window
// then do nothing, while Hide, Quit and About still work.
void GtkMenuHost::perform_predefined(const shell::PredefinedMenuItem& item,
                                     const std::string& window_label) {
    using shell::PredefinedKind;
    PredefinedKind kind = item.predefined_kind();
    GtkNativeWindow* window = find_window(window_label);
    if (auto command = editing_command(kind)) {
        if (window) window->webview().execute_editing_command(*command);
        return;
    }
    switch (kind) {
    case PredefinedKind::Minimize:
        if (window) window->minimize();
        break;
    case PredefinedKind::Hide:
        // Hiding the application minimises all of its windows.
        prune_windows();
        for (auto& entry : m_windows) entry->window->minimize();
        break;
    case PredefinedKind::Maximize:
        if (window) {
            if (window->state().maximized)
                window->unmaximize();
            else
                window->maximize();
        }
        break;
    case PredefinedKind::Fullscreen:
        if (window) window->set_fullscreen(!window->state().fullscreen);
        break;
    case PredefinedKind::CloseWindow:
        // As the window manager's close button: the page may still prevent it.
        if (window) window->request_close();
        break;
    case PredefinedKind::Quit:
        // Quitting is left to a callback from outside; while none is set, the item has no effect.
        if (m_terminate) m_terminate();
        break;
    case PredefinedKind::About:
        show_about(item, window);
        break;
    default:
        break;
    }
}

// Fills in only the fields the item carries and shows the dialog without a nested main loop, so
// this returns while the dialog is still open.
void GtkMenuHost::show_about(const shell::PredefinedMenuItem& item, GtkNativeWindow* parent) {
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent->gtk_window());
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    if (const auto& metadata = item.about_metadata()) {
        if (metadata->name) gtk_about_dialog_set_program_name(about, metadata->name->c_str());
        // The full version wins over the short one: given 2.1.7 and 2.1, the dialog shows 2.1.7.
        if (metadata->version)
            gtk_about_dialog_set_version(about, metadata->version->c_str());
        else if (metadata->short_version)
            gtk_about_dialog_set_version(about, metadata->short_version->c_str());
        if (metadata->copyright) gtk_about_dialog_set_copyright(about, metadata->copyright->c_str());
        if (metadata->credits) gtk_about_dialog_set_comments(about, metadata->credits->c_str());
        if (metadata->icon)
            if (auto logo = image_pixbuf(*metadata->icon, 0))
                gtk_about_dialog_set_logo(about, logo.get());
    }
    // Without an icon of its own the panel shows the application's.
    if (!gtk_about_dialog_get_logo(about) && parent)
        if (GdkPixbuf* icon = gtk_window_get_icon(parent->gtk_window()))
            gtk_about_dialog_set_logo(about, icon);
    // The dialog owns itself: any response closes it.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

// --- Watching the installed menu ------------------------------------------

void GtkMenuHost::watch_installed_menu() {
    // Old handlers go first, or objects that remain in the menu would gather one more handler at
    // each rebuild.
    unwatch_all();
    if (!m_app_menu) return;
    std::vector<shell::MenuObjectPtr> objects;
    collect_objects(m_app_menu, objects);
    for (const auto& object : objects) {
        uint64_t id = object->add_change_handler(
            [this](shell::MenuObject&, shell::MenuChange) { schedule_rebuild(); });
        // The id is kept beside a reference that does not own the object; unwatch_all() uses it to
        // remove the handler if the object still exists.
        m_watches.emplace_back(object, id);
    }
}

void GtkMenuHost::unwatch_all() {
    for (auto& [object, id] : m_watches)
        if (auto alive = object.lock()) alive->remove_change_handler(id);
    m_watches.clear();
}

// Changes come in bursts (a page appends several items); the bars are built
// once, after the burst, and never from inside a menu item's own signal.
void GtkMenuHost::schedule_rebuild() {
    // Five appends in a row queue one rebuild: the first stores the source's id, and the other
    // four return here.
    if (m_rebuild_source) return;
    m_rebuild_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_rebuild, this, nullptr);
}

gboolean GtkMenuHost::on_rebuild(gpointer data) {
    auto* self = static_cast<GtkMenuHost*>(data);
    // Cleared before the work, because returning G_SOURCE_REMOVE ends this source. A change made
    // during the rebuild can then queue a new one, and the destructor does not remove an id that
    // is no longer ours.
    self->m_rebuild_source = 0;
    guarded([&] {
        // Children may have come or gone: watch the menu as it is now.
        self->watch_installed_menu();
        self->render_all_bars();
    });
    return G_SOURCE_REMOVE;
}

// --- Context menus --------------------------------------------------------

void GtkMenuHost::popup(std::shared_ptr<shell::MenuContainer> menu,
                        const std::string& window_label, std::optional<shell::LogicalPosition> at,
                        std::function<void()> on_closed) {
    // A caller waiting for the menu to close is answered even when nothing can be shown; here
    // on_closed runs at once, before popup() returns.
    GtkNativeWindow* window = find_window(window_label);
    if (!window || !menu) {
        if (on_closed) on_closed();
        return;
    }
    auto popup = std::make_unique<Popup>();
    popup->host = this;
    // The bindings do not own their items, so the popup holds the menu itself; otherwise a caller
    // dropping its reference would leave items that do nothing.
    popup->menu = std::move(menu);
    popup->on_closed = std::move(on_closed);
    popup->rendered.shell = GObjectPtr<GtkWidget>::ref(gtk_menu_new());
    GtkMenu* gtk_menu = GTK_MENU(popup->rendered.shell.get());
    fill(popup->rendered, GTK_MENU_SHELL(gtk_menu), *popup->menu, nullptr, window_label);
    // GtkMenu shows its items here but not itself, so the visibility test at the end still tells
    // whether the menu really popped up.
    gtk_widget_show_all(GTK_WIDGET(gtk_menu));

    GtkWidget* web_view = window->gtk_web_view().widget();
    GtkWidget* toplevel = GTK_WIDGET(window->gtk_window());
    gtk_menu_attach_to_widget(gtk_menu, web_view, nullptr);
    popup->rendered.signals.emplace_back(gtk_menu, "deactivate", G_CALLBACK(on_popup_deactivate),
                                         popup.get());

    // Positions are relative to the web view, the window's content area.
    GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
    // A one-pixel anchor in the toplevel's coordinates; the menu's top-left corner is put on it.
    // If no position is given and no pointer is found, it stays at the window's corner.
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
        int x = 0, y = 0;
        // With a menu bar 30 pixels high above the web view, a position of (10, 20) in the page
        // becomes (10, 50) in the toplevel. Fractions are cut off.
        gtk_widget_translate_coordinates(web_view, toplevel, int(at->x), int(at->y), &x, &y);
        rect.x = x;
        rect.y = y;
    } else if (gdk_window) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
            gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
    }
    // The owning pointer moves into the list on the next line, so a plain one is kept for the last
    // test. finish_popup() looks the popup up in that list.
    Popup* shown = popup.get();
    m_popups.push_back(std::move(popup));
    // Tied to the click that asked for it, the menu outlives that click's
    // release (see GtkNativeWebView::on_button_press).
    GdkEventPtr trigger = window->gtk_web_view().take_recent_button_press();
    // Without a GDK window the menu is not popped up, and the visibility test below takes the
    // closing path, so on_closed is still called.
    if (gdk_window)
        gtk_menu_popup_at_rect(gtk_menu, gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, trigger.get());
    // Without a grab the menu does not appear, and no "deactivate" would follow.
    if (!gtk_widget_get_visible(GTK_WIDGET(gtk_menu))) on_popup_deactivate(nullptr, shown);
}

// GTK deactivates a menu before it activates the chosen item: closing is
// reported from an idle callback, after the item.
void GtkMenuHost::on_popup_deactivate(GtkMenuShell*, gpointer data) {
    auto* popup = static_cast<Popup*>(data);
    // One closing is queued per popup, whether the signal asked for it or popup() did because the
    // menu never showed.
    if (popup->close_source) return;
    popup->close_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_popup_closed, popup, nullptr);
}

gboolean GtkMenuHost::on_popup_closed(gpointer data) {
    auto* popup = static_cast<Popup*>(data);
    // The source ends with this call, so its id is cleared first. The popup is destroyed inside
    // finish_popup() and must not be read after it.
    popup->close_source = 0;
    guarded([&] { popup->host->finish_popup(popup); });
    return G_SOURCE_REMOVE;
}

void GtkMenuHost::finish_popup(Popup* popup) {
    auto found = std::find_if(m_popups.begin(), m_popups.end(),
                              [&](const auto& candidate) { return candidate.get() == popup; });
    // The pointer is only compared, not followed, until it is found in the list.
    if (found == m_popups.end()) return;
    // The popup leaves the list and its widgets are destroyed before the callback runs, so
    // on_closed may open another context menu, which adds to that same list.
    std::unique_ptr<Popup> closed = std::move(*found);
    m_popups.erase(found);
    std::function<void()> on_closed = std::move(closed->on_closed);
    closed.reset();
    if (on_closed) on_closed();
}

}  // namespace orvelin::gtk
