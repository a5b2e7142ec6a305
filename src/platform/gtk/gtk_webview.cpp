#include "platform/gtk/gtk_webview.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvelin_gtk_embedded.h"
#include "platform/gtk/callback_guard.h"
#include "platform/gtk/rgba_pixbuf.h"
#include "platform/gtk/view_policies.h"

namespace orvelin::gtk {

namespace {

// Adds a script run at document start in the top frame, in the page's world
// or, given a name, in that script world.
void add_user_script(WebKitUserContentManager* content, std::string_view source,
                     const char* world = nullptr) {
    std::string text(source);
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                 nullptr, nullptr)
              : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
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

// The window's icon as a data: URL, for the error pages to show.
std::string icon_data_url(const shell::ImageView& icon) {
    auto pixbuf = pixbuf_from_rgba(icon);
    if (!pixbuf) return {};
    gchar* png = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", nullptr, nullptr)) return {};
    g_autofree gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png), size);
    g_free(png);
    return std::string("data:image/png;base64,") + base64;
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
    // The bridge's own world, which alone holds the invoke key and the handler
    // "ipc"; then, in the page's world, the web view's own window.ipc and the
    // bridge's scripts in order. The two worlds find each other whichever
    // runs first (the engine runs the other world's scripts first).
    if (!attributes.bridge_world_script.empty())
        add_user_script(m_content.get(), attributes.bridge_world_script, kBridgeWorld);
    add_user_script(m_content.get(), scripts::kIpcObject);
    for (const std::string& source : attributes.user_scripts) add_user_script(m_content.get(), source);
    auto messages = PostedMessages::create(m_content.get(), m_delegate, [this] { return main_frame_uri(); });
    if (!messages) return messages.error();
    m_messages = std::move(*messages);

    auto settings = make_settings(m_host->mock_capture_devices());
    g_autoptr(WebKitWebsitePolicies) policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* widget = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", m_host->context(), "user-content-manager",
        m_content.get(), "settings", settings.get(), "website-policies", policies, nullptr));
    if (!widget) return Error{"failed to create the web view"};
    m_view = GObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(widget));

    WebKitWebView* view = m_view.get();
    m_scripts = std::make_unique<ScriptQueue>(view);
    // Before the view's policies, so that it sees every navigation decision.
    m_error_pages = std::make_unique<ErrorPages>(
        view, shell::PageIdentity{.app_name = m_host->application_name(),
                                  .app_url = m_host->application_url(),
                                  .icon_url = icon_data_url(attributes.icon)});
    connect_view_policies(view, m_signals);
    m_signals.emplace_back(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                           this);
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
    m_error_pages.reset();
    m_messages.reset();
    m_scripts.reset();
    m_drop_target.reset();
    m_signals.clear();
    if (m_view && m_host) m_host->remove_route(m_view.get());
}

void GtkNativeWebView::load(const std::string& url) {
    if (!m_attached) return;
    m_scripts->flush();  // scripts handed over before the load still go first
    webkit_web_view_load_uri(m_view.get(), url.c_str());
}

void GtkNativeWebView::evaluate_script(std::string script) {
    if (m_scripts) m_scripts->evaluate(std::move(script));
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

void GtkNativeWebView::on_web_process_terminated(WebKitWebView*,
                                                 WebKitWebProcessTerminationReason reason,
                                                 gpointer data) {
    guarded([&] {
        auto* self = static_cast<GtkNativeWebView*>(data);
        if (auto& permissions = self->m_permissions) {
            permissions->withdraw();
            permissions->forget_document();
        }
        // Reloads, unless the page ends its process on every load.
        if (self->m_error_pages) self->m_error_pages->process_ended(reason);
    });
}

// The engine reports the end of a load that failed as finished too.
void GtkNativeWebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    guarded([&] { static_cast<GtkNativeWebView*>(data)->m_host->page_loaded(); });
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

}  // namespace orvelin::gtk
