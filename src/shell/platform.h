#pragma once

// The window shell as portable code sees it. A back end (GTK, headless)
// implements these interfaces; portable code never sees a toolkit type.
// Every member is called on the main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/call_message.h"
#include "shell/geometry.h"
#include "shell/scheme.h"
#include "shell/window_event.h"

namespace orvelin::menus {
class MenuHost;
}

namespace orvelin::shell {

// RGBA, 8 bits per channel, rows top to bottom, no padding.
struct ImageView {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Everything a back end needs to make one window and its web view.
struct WindowAttributes {
    std::string label;
    std::string title;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    std::optional<LogicalPosition> position;  // top-left of the content area, logical
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    ImageView icon;

    // Web view.
    std::string url;
    std::vector<std::string> user_scripts;  // document start, top frame, in order
    bool drag_drop_enabled = true;
    std::string data_directory;   // persistent website data
    std::string cache_directory;  // website caches
};

// Editing actions that predefined menu items forward to the page.
enum class EditingCommand { Copy, Cut, Paste, SelectAll, Undo, Redo };

class NativeWebView {
public:
    virtual ~NativeWebView() = default;
    // Fire-and-forget evaluation in the main frame; errors are dropped.
    virtual void evaluate_script(std::string script) = 0;
    // The current main-frame URI (origin of message-transport calls).
    virtual std::string main_frame_uri() const = 0;
    // Position within the window's content area, and size, in physical pixels.
    virtual PhysicalPosition position() const = 0;
    virtual PhysicalSize size() const = 0;
    virtual void execute_editing_command(EditingCommand command) = 0;
};

struct WindowState {
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool enabled = true;
    bool always_on_top = false;
};

class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    virtual std::string title() const = 0;
    virtual double scale_factor() const = 0;
    virtual PhysicalPosition inner_position() const = 0;
    virtual PhysicalPosition outer_position() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    virtual PhysicalSize outer_size() const = 0;
    virtual WindowState state() const = 0;
    virtual Theme theme() const = 0;
    virtual std::optional<Monitor> current_monitor() const = 0;

    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    // Asks to close, as the window manager's close button does (raises CloseRequested).
    virtual void request_close() = 0;
    // Releases the native window at once; the back end then reports Destroyed.
    virtual void destroy() = 0;

    virtual NativeWebView& webview() = 0;
};

// Receives what a window and its web view report. Implemented by portable code.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Returns true when the close must be prevented.
    virtual bool on_close_requested() = 0;
    virtual void on_window_event(const WindowEvent& event) = 0;
    virtual void on_scheme_request(SchemeRequest request,
                                   std::unique_ptr<SchemeResponder> responder) = 0;
    // Asked with a request's headers before a body larger than
    // kSmallBodyLimit is read in full: false when the answer cannot depend
    // on the body (a call that will be refused or dropped whatever it says),
    // so that the body is not held in memory; the request is then delivered
    // with body_read false.
    virtual bool wants_scheme_body(const SchemeRequest& head) = 0;
    // A text posted to the script message handler "ipc".
    virtual void on_script_message(std::string text) = 0;
    // A call posted to the handler "ipc" for a direct reply (see call_message.h).
    virtual void on_call_message(CallMessage message, std::unique_ptr<MessageReplier> replier) = 0;
};

// Application-wide events from the back end.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The loop is running and the desktop is ready for windows.
    virtual void on_ready() = 0;
    // The system asked the application to end (SIGTERM, SIGINT, the Quit item).
    virtual void on_terminate() = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Operating-system name that page scripts see ("linux", "macos").
    virtual std::string os_name() const = 0;

    // Whether web views answer calls posted to the message handler directly
    // (on_call_message). Page scripts then send every call that way first,
    // before the "ipc" scheme; it carries the same calls with the same
    // results, without a request per call or a script evaluated per answer.
    virtual bool answers_call_messages() const = 0;

    virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowAttributes& attributes,
                                                                WindowDelegate& delegate) = 0;

    virtual std::vector<Monitor> available_monitors() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;
    virtual std::optional<PointerPosition> cursor_position() const = 0;
    virtual Theme system_theme() const = 0;

    // Shows the application's menus: the menu bar and context menus.
    virtual menus::MenuHost& menu_host() = 0;

    // Runs the main loop until exit_loop(); returns its exit status.
    virtual int run(ApplicationDelegate& delegate) = 0;
    virtual void exit_loop(int status) = 0;
    // Runs a task on the main thread later, in the order posted. Safe from any thread.
    virtual void post_to_main(std::function<void()> task) = 0;
};

}  // namespace orvelin::shell
