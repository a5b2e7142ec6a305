#pragma once

// Listens to a window's events after the shell has handled them (the page's
// events, for example). `close_prevented` is asked first on a close request.

#include <string>

#include "shell/window_event.h"

namespace orvelin::shell {

class WindowEventObserver {
public:
    virtual ~WindowEventObserver() = default;
    virtual bool close_prevented(const std::string& /*window_label*/) { return false; }
    virtual void on_window_event(const std::string& window_label, const WindowEvent& event) = 0;
    virtual void on_window_created(const std::string& /*label*/) {}
    virtual void on_webview_created(const std::string& /*label*/) {}
};

}  // namespace orvelin::shell
