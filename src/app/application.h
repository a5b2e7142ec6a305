#pragma once

// The running application: the window shell's loop, the window and web view
// tables, the page bridge, and the way every window event and every exit path
// is handled. Lives on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "bridge/bridge.h"
#include "bridge/command_group.h"
#include "identity/context.h"
#include "shell/platform.h"
#include "shell/registry.h"
#include "shell/window_observer.h"

namespace orvelin::bridge {
class Channels;
class EventHub;
class WindowEventEmitter;
}  // namespace orvelin::bridge
namespace orvelin::menus {
class MenuState;
}

namespace orvelin::app {

using WindowEventObserver = shell::WindowEventObserver;

class Application final : public shell::ApplicationDelegate {
public:
    // Builds the application: the bridge with its command groups in order.
    // A failure here ends start-up.
    static Result<std::unique_ptr<Application>> build(identity::AppContext context,
                                                      shell::Platform& platform,
                                                      std::string invoke_key);
    ~Application() override;

    // Runs the loop; returns the exit status after the clean-up before exit.
    int run();

    // Called when creating the configured windows fails at the ready event.
    void set_setup_failure_handler(std::function<void(const Error&)> handler) {
        m_on_setup_failure = std::move(handler);
    }
    void add_observer(WindowEventObserver* observer) { m_observers.push_back(observer); }

    // shell::ApplicationDelegate
    void on_ready() override;
    void on_terminate() override;

    // A reopen (a second launch, a click on the application's icon) reaches
    // the page as nothing at all: it is answered with the visibility the
    // system reported, so the system's own reopen behaviour runs only when a
    // window is visible. Desktops with a document hand-over report opened
    // URLs; this application does nothing with them either.
    bool on_reopen(bool has_visible_windows) override { return has_visible_windows; }
    void on_opened(const std::vector<std::string>& /*urls*/) {}

    // Creates every configured window whose `create` flag is set.
    Result<void> create_configured_windows();
    // Clean-up before exit: clears every resource table.
    void clean_up_before_exit();

    const identity::AppContext& context() const { return m_context; }
    shell::Platform& platform() { return m_platform; }
    shell::Registry& registry() { return m_registry; }
    bridge::Bridge& bridge() { return *m_bridge; }
    bridge::Services& services() { return *m_services; }
    menus::MenuState& menus() { return *m_menus; }
    bool exiting() const { return m_exiting; }

private:
    class WindowHandler;

    Application(identity::AppContext context, shell::Platform& platform, std::string invoke_key);
    Result<void> register_groups();
    Result<void> create_window(const identity::WindowEntry& entry);
    void on_window_destroyed(const std::string& label);

    identity::AppContext m_context;
    shell::Platform& m_platform;
    shell::Registry m_registry;
    // Declared before the bridge: its groups refer to these.
    std::unique_ptr<bridge::Channels> m_channels;
    std::unique_ptr<menus::MenuState> m_menus;
    std::unique_ptr<bridge::EventHub> m_events;
    std::unique_ptr<bridge::WindowEventEmitter> m_event_emitter;
    std::unique_ptr<bridge::Services> m_services;
    std::unique_ptr<bridge::Bridge> m_bridge;
    std::string m_invoke_script;
    std::string m_bridge_world_script;  // the only script holding the invoke key
    std::vector<std::unique_ptr<WindowHandler>> m_handlers;
    std::vector<WindowEventObserver*> m_observers;
    std::function<void(const Error&)> m_on_setup_failure;
    bool m_ready = false;
    bool m_exiting = false;
};

}  // namespace orvelin::app
