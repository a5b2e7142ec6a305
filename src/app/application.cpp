/*
 * Puts the program's parts together and carries reports between the native windows and the bridge.
 * build() constructs the services, installs the menu and registers the command groups; run()
 * enters the platform loop, and on_ready() opens the configured windows. Each window reports to
 * its own WindowHandler, which passes calls from the page to the bridge and window events to the
 * observers. When the last window is destroyed, or on termination, the loop is told to exit. The
 * groups have to be registered before the first window opens, because its page scripts are partly
 * taken from them.
 */
#include "app/application.h"

#include "app/local_content.h"
#include "bridge/channels/channel.h"
#include "bridge/channels/channel_group.h"
#include "bridge/events/event_group.h"
#include "bridge/events/event_hub.h"
#include "bridge/events/window_event_emitter.h"
#include "bridge/groups/app_group.h"
#include "bridge/groups/image_group.h"
#include "bridge/groups/path_group.h"
#include "bridge/groups/resources_group.h"
#include "bridge/groups/webview_group.h"
#include "bridge/groups/window_group.h"
#include "bridge/page_scripts.h"
#include "menus/menu_group.h"
#include "menus/menu_state.h"
#include "shell/window_creation.h"

namespace orvelin::app {

namespace {

// What the default menu shows: the product's name, version and credits.
shell::DefaultMenuInfo default_menu_info(const identity::AppContext& context,
                                         const shell::Platform& platform) {
    shell::DefaultMenuInfo info;
    info.package_name = context.package.name;
    info.version = context.package.version_text();
    info.copyright = context.config.bundle.copyright;
    info.publisher = context.config.bundle.publisher;
    info.app_name = platform.display_name().value_or(context.package.name);
    return info;
}

// The origin ("scheme://host[:port]") of the URL a web view starts with: the
// only origin allowed to read local-content answers.
std::string origin_of(const std::string& url) {
    auto parsed = parse_url(url);
    if (!parsed || !parsed->host) return "null";
    std::string origin = parsed->scheme;
    origin += "://";
    origin += *parsed->host;
    if (parsed->port) {
        origin += ':';
        origin += std::to_string(*parsed->port);
    }
    return origin;
}

std::string entry_url(const identity::WindowEntry& entry) {
    return std::visit([](const auto& url) -> std::string {
        using T = std::decay_t<decltype(url)>;
        if constexpr (std::is_same_v<T, identity::AppPath>)
            return "bridge://localhost/" + url.path;
        else
            return url.url;
    }, entry.url);
}

}  // namespace

// Receives what one window and its web view report, on the main thread.
class Application::WindowHandler final : public shell::WindowDelegate {
public:
    WindowHandler(Application& app, std::string label, std::string initial_url)
        : m_app(app), m_label(std::move(label)), m_allowed_origin(origin_of(initial_url)) {}

    const std::string& label() const { return m_label; }

    bool on_close_requested() override {
        // During exit a close cannot be held up, and no observer hears of it.
        if (m_app.m_exiting) return false;
        bool prevent = false;
        // The call stands left of the ||, so every observer is asked even after one has objected.
        // All answers are in before the event goes out, so handling it cannot change the result.
        for (auto* observer : m_app.m_observers)
            prevent = observer->close_prevented(m_label) || prevent;
        for (auto* observer : m_app.m_observers)
            observer->on_window_event(m_label, shell::CloseRequested{});
        return prevent;
    }

    void on_window_event(const shell::WindowEvent& event) override {
        if (m_app.m_exiting) return;
        // on_window_destroyed() tells the observers itself once the window is out of the registry,
        // so returning here keeps them from hearing of it twice.
        if (std::holds_alternative<shell::Destroyed>(event)) {
            m_app.on_window_destroyed(m_label);
            return;
        }
        for (auto* observer : m_app.m_observers) observer->on_window_event(m_label, event);
    }

    void on_scheme_request(shell::SchemeRequest request,
                           std::unique_ptr<shell::SchemeResponder> responder) override {
        if (request.scheme == "bridge") {
            responder->respond(local_content_response(m_app.m_context.content, request.uri, m_allowed_origin));
            return;
        }
        m_app.m_bridge->handle_scheme_request(caller(), std::move(request), std::move(responder));
    }

    bool wants_scheme_body(const shell::SchemeRequest& head) override {
        return head.scheme != "ipc" || m_app.m_bridge->wants_scheme_body(caller(), head);
    }

    void on_script_message(std::string text, std::string origin) override {
        // Between the native window's creation and add_webview() in create_window(), the label is
        // not registered yet, and script messages from its page are dropped. The same holds once
        // the window has been removed.
        if (!m_app.m_registry.webview(m_label)) return;
        m_app.m_bridge->handle_script_message(caller(), text, origin);
    }

    void on_call_message(shell::CallMessage message,
                         std::unique_ptr<shell::MessageReplier> replier) override {
        m_app.m_bridge->handle_call_message(caller(), std::move(message), std::move(replier));
    }

    void on_call_batch(std::vector<shell::CallMessage> messages,
                       std::unique_ptr<shell::MessageReplier> replier) override {
        m_app.m_bridge->handle_call_batch(caller(), std::move(messages), std::move(replier));
    }

private:
    // Window and web view share one label, as create_window() registers a single web view under
    // the window's own name.
    bridge::Caller caller() const { return {m_label, m_label}; }

    Application& m_app;
    std::string m_label;
    std::string m_allowed_origin;
};

Application::Application(identity::AppContext context, shell::Platform& platform,
                         std::string invoke_key)
    : m_context(std::move(context)), m_platform(platform) {
    // The order of these steps follows who needs whom. The services start with null pointers:
    // channels is filled in as soon as the object exists, events only in register_groups(). The
    // menus take the channels. The bridge is handed the services while events is still null, so
    // nothing may rely on events before register_groups() has run.
    m_services.reset(new bridge::Services{m_platform, m_registry, nullptr, nullptr, {}});
    m_services->os_name = m_platform.os_name();
    m_channels = std::make_unique<bridge::Channels>(m_platform, m_registry);
    m_services->channels = m_channels.get();
    m_menus = std::make_unique<menus::MenuState>(m_platform.menu_host(), *m_channels,
                                                 default_menu_info(m_context, m_platform));
    const Url* app_url = m_context.config.app_url();
    Url url = app_url ? *app_url : *parse_url(acl::kLocalContentUrl);
    m_bridge = std::make_unique<bridge::Bridge>(invoke_key, *m_context.authority, std::move(url), *m_services);
    m_invoke_script = bridge::render_invoke_script(m_platform.os_name(), m_platform.answers_call_messages());
    m_bridge_world_script = bridge::render_bridge_world_script(invoke_key);
}

Application::~Application() {
    // The windows go before the handlers they report to; nothing they report
    // while being torn down is an event of the running application.
    m_exiting = true;
    // With m_exiting set, a Destroyed report returns early, so this removal runs neither the menu
    // and observer steps nor the exit request of on_window_destroyed().
    for (const auto& label : m_registry.window_labels()) m_registry.remove_window(label);
}

Result<std::unique_ptr<Application>> Application::build(identity::AppContext context,
                                                        shell::Platform& platform,
                                                        std::string invoke_key) {
    std::unique_ptr<Application> app(new Application(std::move(context), platform, std::move(invoke_key)));
    // The default menu bar is installed before the command groups exist.
    if (auto installed = menus::install_default_menu(*app->m_menus); !installed) return installed.error();
    if (auto registered = app->register_groups(); !registered) return registered.error();
    return app;
}

Result<void> Application::register_groups() {
    const std::string os = m_platform.os_name();
    // The hub comes first because the emitter and the event group are both built on it. The
    // emitter is added as an observer by plain pointer and stays owned by m_event_emitter.
    m_events = std::make_unique<bridge::EventHub>(m_registry);
    m_services->events = m_events.get();
    m_event_emitter = std::make_unique<bridge::WindowEventEmitter>(*m_events);
    add_observer(m_event_emitter.get());

    // Registration order is the order of the groups' page scripts.
    m_bridge->register_group(bridge::make_path_group(
        m_context.config.identifier, bridge::directory_platform_for(os),
        bridge::system_environment(m_platform.executable_path())));
    m_bridge->register_group(bridge::make_event_group(*m_events));
    m_bridge->register_group(bridge::make_window_group(os));
    m_bridge->register_group(bridge::make_webview_group());
    m_bridge->register_group(bridge::make_app_group(
        {m_context.package.name, m_context.package.version_text(), m_context.config.identifier}));
    m_bridge->register_group(bridge::make_resources_group());
    m_bridge->register_group(bridge::make_image_group());
    m_bridge->register_group(menus::make_menu_group(*m_menus));
    m_bridge->register_group(bridge::make_channel_group(*m_channels));
    return {};
}

int Application::run() {
    int status = m_platform.run(*this);
    // After on_terminate() this is the second clean-up, so the work in clean_up_before_exit() has
    // to bear repetition.
    clean_up_before_exit();
    return status;
}

void Application::on_ready() {
    // A repeated ready report must not open the windows again: their labels would already be taken
    // and create_window() would fail.
    if (m_ready) return;
    m_ready = true;
    if (auto created = create_configured_windows(); !created) {
        if (m_on_setup_failure) m_on_setup_failure(created.error());
    }
}

void Application::on_terminate() {
    // Termination is not negotiable: no close or destroyed events reach the page.
    clean_up_before_exit();
    // Set before the loop is told to stop, so that close and destroyed reports arriving from here
    // on reach no observer.
    m_exiting = true;
    m_platform.exit_loop(0);
}

void Application::clean_up_before_exit() { m_registry.clear_resources(); }

Result<void> Application::create_configured_windows() {
    for (const auto& entry : m_context.config.app.windows) {
        if (!entry.create) continue;
        if (auto created = create_window(entry); !created) return created;
    }
    return {};
}

Result<void> Application::create_window(const identity::WindowEntry& entry) {
    if (!shell::is_valid_label(entry.label))
        return make_error("Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (m_registry.has_window(entry.label))
        return make_error("a window with label `" + entry.label + "` already exists");

    shell::WindowAttributes attributes;
    attributes.label = entry.label;
    attributes.title = entry.title;
    attributes.inner_size = {entry.width, entry.height};
    // One given bound is enough. The missing one becomes 0 for a minimum and 1e9, in effect no
    // limit, for a maximum: min_width 400 alone gives 400 by 0.
    if (entry.min_width || entry.min_height)
        attributes.min_inner_size = shell::LogicalSize{entry.min_width.value_or(0), entry.min_height.value_or(0)};
    if (entry.max_width || entry.max_height)
        attributes.max_inner_size = shell::LogicalSize{entry.max_width.value_or(1e9), entry.max_height.value_or(1e9)};
    if (entry.x && entry.y) attributes.position = shell::LogicalPosition{*entry.x, *entry.y};
    attributes.center = entry.center;
    attributes.resizable = entry.resizable;
    attributes.maximizable = entry.maximizable;
    attributes.minimizable = entry.minimizable;
    attributes.closable = entry.closable;
    attributes.decorations = entry.decorations;
    attributes.visible = entry.visible;
    attributes.focus = entry.focus;
    attributes.fullscreen = entry.fullscreen;
    attributes.maximized = entry.maximized;
    attributes.always_on_top = entry.always_on_top;
    const identity::Image& icon = *m_context.default_icon;
    attributes.icon = {icon.pixels, icon.width, icon.height};
    attributes.url = entry_url(entry);
    attributes.drag_drop_enabled = entry.drag_drop_enabled;
    auto web_data = m_platform.web_data_locations(m_context.config.identifier);
    attributes.data_directory = std::move(web_data.data);
    attributes.cache_directory = std::move(web_data.cache);

    bridge::PageScriptInputs scripts;
    scripts.invoke_script = m_invoke_script;
    scripts.window_label = entry.label;
    scripts.webview_label = entry.label;
    scripts.freeze_prototype = m_context.config.app.security.freeze_prototype;
    scripts.group_scripts = m_bridge->group_scripts();
    scripts.zoom_hotkeys = entry.zoom_hotkeys_enabled;
    if (entry.zoom_hotkeys_enabled) scripts.zoom_script = bridge::zoom_script(m_platform.os_name());
    attributes.user_scripts = bridge::page_scripts(scripts);
    attributes.bridge_world_script = m_bridge_world_script;

    // The handler is made before the window, because the platform's create_window() takes a
    // reference to it. If creation fails, it is freed on return. Moving the pointer into
    // m_handlers leaves the object itself in place, so the reference stays valid. Its allowed
    // origin comes from the same URL that the web view starts with.
    auto handler = std::make_unique<WindowHandler>(*this, entry.label, attributes.url);
    auto native = m_platform.create_window(attributes, *handler);
    if (!native) return native.error();
    m_handlers.push_back(std::move(handler));

    // The window is registered before the menus and observers are told of it, so its label can
    // already be looked up. The web view follows as a second step: while on_window_created() runs,
    // it is not yet in the registry.
    auto& window = m_registry.add_window(entry.label, std::move(*native));
    m_menus->on_window_created(entry.label);
    for (auto* observer : m_observers) observer->on_window_created(entry.label);
    m_registry.add_webview(entry.label, entry.label, &window.native->webview());
    for (auto* observer : m_observers) observer->on_webview_created(entry.label);
    return {};
}

void Application::on_window_destroyed(const std::string& label) {
    // The window and its web views leave the tables first, so their labels are
    // free and their own page no longer receives events.
    auto record = m_registry.remove_window(label);
    // The menus hear of it before the observers do. The removed record is held until all have been
    // told, and its native window is released after that.
    m_menus->on_window_destroyed(label);
    for (auto* observer : m_observers) observer->on_window_event(label, shell::Destroyed{});
    // The native window is already gone; its record only needs releasing.
    if (record) record->native.reset();
    if (m_registry.window_count() == 0) {
        // The exit request: nothing in this program prevents it.
        m_platform.exit_loop(0);
    }
}

}  // namespace orvelin::app
