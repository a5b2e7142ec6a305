#pragma once

// One running instance per application id and user session. The first
// launch owns the application id on the session bus; a later launch finds it
// there, asks that instance to activate, hands it the launcher's activation
// token (so the compositor lets the running window come forward) and ends.
// The toolkit's application object does the bus work and applies the token
// it receives; this adds the Wayland token, which it does not carry.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"

namespace orvelin::gtk {

// What the launcher gave this process to let its window take the focus.
// Read before GTK starts: starting it on X11 consumes the startup id.
struct ActivationTokens {
    std::string startup_id;        // DESKTOP_STARTUP_ID, X11 startup notification
    std::string activation_token;  // XDG_ACTIVATION_TOKEN, Wayland xdg-activation

    static ActivationTokens from_environment();
};

class SingleInstance {
public:
    enum class Role {
        Primary,     // this process owns the application id: it runs
        HandedOver,  // another instance runs and was asked to activate: this one ends
        Unclaimed,   // no session bus to ask: this process runs, unannounced
    };

    // Registers `application_id` on the session bus (after GTK has started).
    // While this object lives, every activation by a later launch calls
    // `on_activate` on the main thread, with the launcher's token already
    // applied to the display, so a window presented there may take the focus.
    SingleInstance(const std::string& application_id, const ActivationTokens& tokens,
                   std::function<void()> on_activate);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return m_role; }
    // Why the bus could not be asked (Unclaimed only).
    const std::string& bus_error() const { return m_bus_error; }

private:
    static void on_activate_signal(GApplication*, gpointer data);

    Role m_role = Role::Unclaimed;
    std::string m_bus_error;
    std::function<void()> m_on_activate;
    GObjectPtr<GtkApplication> m_application;
    SignalConnection m_activate;
};

}  // namespace orvelin::gtk
