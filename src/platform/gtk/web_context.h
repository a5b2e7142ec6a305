#pragma once

// The one web context of the process: its persistent website data, the
// custom schemes "ipc" and "bridge", the refusal of downloads, and the routes
// from a web view to the window delegate that answers its scheme requests.
// Created with the first window; windows share it through a shared_ptr.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "shell/platform.h"

namespace orvelin::gtk {

struct WebContextOptions {
    std::string data_directory;   // empty: the engine's default location
    std::string cache_directory;  // empty: the engine's default location
    bool mock_capture_devices = false;  // tests only: the engine's stand-in devices
};

class WebContextHost : public std::enable_shared_from_this<WebContextHost> {
public:
    static Result<std::shared_ptr<WebContextHost>> create(const WebContextOptions& options);
    ~WebContextHost();
    WebContextHost(const WebContextHost&) = delete;
    WebContextHost& operator=(const WebContextHost&) = delete;

    WebKitWebContext* context() const { return m_context.get(); }
    // Whether web views get the engine's stand-in capture devices (tests only).
    bool mock_capture_devices() const { return m_mock_capture_devices; }

    // Scheme requests of the web view go to the delegate while the route exists.
    void add_route(WebKitWebView* view, shell::WindowDelegate* delegate);
    void remove_route(WebKitWebView* view);
    shell::WindowDelegate* route(WebKitWebView* view) const;

private:
    WebContextHost() = default;
    Result<void> register_schemes();

    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer);

    GObjectPtr<WebKitWebContext> m_context;
    SignalConnection m_download_started;
    std::unordered_map<WebKitWebView*, shell::WindowDelegate*> m_routes;
    bool m_mock_capture_devices = false;
};

// The schemes the bridge serves.
inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kLocalContentScheme = "bridge";

}  // namespace orvelin::gtk
