#pragma once

// Passes every window event to the pages as its built-in event
// ("bridge://resize", "bridge://close-requested", ...), and tells the
// application whether a page has taken over closing a window.

#include <string>

#include "shell/window_event.h"
#include "shell/window_observer.h"

namespace orvelin::bridge {

class EventHub;

class WindowEventEmitter final : public shell::WindowEventObserver {
public:
    explicit WindowEventEmitter(EventHub& hub) : m_hub(hub) {}

    // A page listener of "bridge://close-requested" aimed at this window
    // (Window or WebviewWindow) holds the window open.
    bool close_prevented(const std::string& window_label) override;
    // Failures while emitting are dropped: the window event is handled regardless.
    void on_window_event(const std::string& window_label, const shell::WindowEvent& event) override;
    void on_window_created(const std::string& label) override;
    void on_webview_created(const std::string& label) override;

private:
    EventHub& m_hub;
};

}  // namespace orvelin::bridge
