#pragma once

// The window shell as portable code sees it. A back end (GTK, headless)
// implements these interfaces; portable code never sees a toolkit type.
//
// Units and origins. "Physical" values are device pixels, "logical" ones
// physical divided by the scale factor of the display the window is on
// (geometry.h). What portable code gives a back end is logical, as the
// configuration states it; everything a back end reports or answers is
// physical, and the back end applies the scale itself, so that every back
// end reports the same numbers for the same picture on the screen. "The
// desktop" is the coordinate space of all monitors together, with the
// system's own origin (under X11 the top-left corner of the screen) and y
// growing downwards; back ends whose system measures upwards flip before
// reporting.
//
// Threads. Every member of every interface here is called on the main
// thread (the one that made the platform and calls Platform::run), except Platform::post_to_main,
// SchemeResponder::respond and MessageReplier::reply, which may be called
// from any thread. Back ends call the delegates on the main thread only.
// A delegate may be called from inside a call into the back end
// (create_window, request_close and destroy do so) and must allow for it.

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

namespace orvelin::shell {

class MenuHost;  // shell/menu_host.h

// RGBA, 8 bits per channel, rows top to bottom, no padding.
struct ImageView {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Everything a back end needs to make one window and its web view. Sizes
// and positions are logical (see the top of this file).
struct WindowAttributes {
    std::string label;
    std::string title;
    LogicalSize inner_size;  // the web view's, without menu bar or frame
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    // Top-left corner of the content area (below the title bar, above any
    // menu bar) on the desktop; absent: where the system places it.
    std::optional<LogicalPosition> position;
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
    // Runs at document start in the top frame, in a script world of the
    // bridge's own that page scripts cannot reach; the message handler "ipc"
    // is registered in that world only, so no page, and no frame, posts to
    // it but through this script. It holds the launch's invoke key.
    std::string bridge_world_script;
    // True: files dragged onto the web view are reported as Drag* window
    // events and the page's own drag-and-drop does not see them.
    bool drag_drop_enabled = true;
    std::string data_directory;   // persistent website data
    std::string cache_directory;  // website caches
};

// Where the web engine keeps an application's website data (storage,
// cookies) and its caches: absolute paths, made by the engine when needed.
struct WebDataLocations {
    std::string data;
    std::string cache;
};

// Editing actions that predefined menu items forward to the page.
enum class EditingCommand { Copy, Cut, Paste, SelectAll, Undo, Redo };

// A window's web view. Owned by its NativeWindow and valid exactly as long
// as it; after the window is destroyed its members do nothing and answer
// empty values.
class NativeWebView {
public:
    virtual ~NativeWebView() = default;
    // Fire-and-forget evaluation in the main frame, in the order given;
    // errors are dropped. Never runs the script before returning.
    virtual void evaluate_script(std::string script) = 0;
    // The current main-frame URI (origin of message-transport calls).
    virtual std::string main_frame_uri() const = 0;
    // Top-left corner relative to the window's content area (below any menu
    // bar, so a web view filling the window is at (0, 0)), physical.
    virtual PhysicalPosition position() const = 0;
    // Physical.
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

// One top-level window with its web view, made by Platform::create_window
// and owned by its caller. Deleting it closes the native window without
// reporting anything. It may be deleted inside its delegate's Destroyed
// event (the back end touches nothing of it after reporting that), never
// inside any other callback of its own delegate.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    virtual std::string title() const = 0;
    // Of the display the window is on now (ScaleChanged reports changes).
    virtual double scale_factor() const = 0;
    // The web view's top-left corner on the desktop, physical.
    virtual PhysicalPosition inner_position() const = 0;
    // The top-left corner of the whole window, the frame the window manager
    // or the back end draws included, on the desktop, physical.
    virtual PhysicalPosition outer_position() const = 0;
    // The web view's size, physical; before the window is first shown, the
    // size it was created with.
    virtual PhysicalSize inner_size() const = 0;
    // The whole window's, frame included, physical.
    virtual PhysicalSize outer_size() const = 0;
    virtual WindowState state() const = 0;
    virtual Theme theme() const = 0;
    virtual std::optional<Monitor> current_monitor() const = 0;

    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    // Asks to close, as the window manager's close button does: the delegate's
    // on_close_requested runs (possibly before this returns), and unless it
    // prevents the close the window is destroyed as by destroy().
    virtual void request_close() = 0;
    // Closes the native window at once; the delegate hears Destroyed, possibly
    // before this returns, and may delete this object there. Does nothing
    // once the window is gone.
    virtual void destroy() = 0;

    // Valid as long as this object.
    virtual NativeWebView& webview() = 0;
};

// Receives what a window and its web view report. Implemented by portable
// code; it must outlive the window it was given to (create_window). Every
// member is called on the main thread; Destroyed is the last thing reported.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // The user or the system asked to close the window (or request_close was
    // called). Returns true when the close must be prevented. It may call
    // destroy() on the window; the back end then does nothing more with it.
    virtual bool on_close_requested() = 0;
    // Sizes and positions in the events are physical (window_event.h).
    virtual void on_window_event(const WindowEvent& event) = 0;
    // The responder answers the request exactly once, at any time and from
    // any thread; dropping it unanswered answers 500. It may outlive the
    // window.
    virtual void on_scheme_request(SchemeRequest request,
                                   std::unique_ptr<SchemeResponder> responder) = 0;
    // Asked with a request's headers before a body larger than
    // kSmallBodyLimit is read in full: false when the answer cannot depend
    // on the body (a call that will be refused or dropped whatever it says),
    // so that the body is not held in memory; the request is then delivered
    // with body_read false.
    virtual bool wants_scheme_body(const SchemeRequest& head) = 0;
    // A text posted to the script message handler "ipc", with the URL of
    // the page that posted it, as far as the back end can tell: an engine
    // that does not say which frame posted gives the main frame's.
    virtual void on_script_message(std::string text, std::string origin) = 0;
    // A call posted to the handler "ipc" for a direct reply (see call_message.h).
    virtual void on_call_message(CallMessage message, std::unique_ptr<MessageReplier> replier) = 0;
    // Calls posted together (see call_message.h), in the order the page made
    // them, with one replier for all of them.
    virtual void on_call_batch(std::vector<CallMessage> messages,
                               std::unique_ptr<MessageReplier> replier) = 0;
};

// Application-wide events from the back end.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The loop is running and the desktop is ready for windows. At most once
    // per run: never when another instance of the application takes over the
    // launch (run() then returns 0 without it).
    virtual void on_ready() = 0;
    // The system asked the application to end (SIGTERM, SIGINT, the Quit item).
    virtual void on_terminate() = 0;
    // The user launched the application again while it runs (a click on its
    // icon or launcher). `has_visible_windows` is whether any of its windows
    // is shown, minimised ones included. Returns whether the system's own
    // reopen behaviour runs; on Linux that restores and presents the shown
    // windows. Any time after on_ready, any number of times. By default the
    // system's behaviour runs whenever a window is shown.
    virtual bool on_reopen(bool has_visible_windows) { return has_visible_windows; }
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

    // Makes a window and starts loading its web view. The delegate may hear
    // of the window (its first size, focus) before this returns. The error
    // text is the one a page sees when it asked for the window.
    virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowAttributes& attributes,
                                                                WindowDelegate& delegate) = 0;

    // Monitors with their positions, sizes and work areas on the desktop, physical.
    virtual std::vector<Monitor> available_monitors() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;
    // The pointer on the desktop, physical; absent where the system does not say.
    virtual std::optional<PointerPosition> cursor_position() const = 0;
    virtual Theme system_theme() const = 0;
    // The absolute path of the running program's executable as the system
    // knows it; absent when it cannot tell. Asked once, at start.
    virtual std::optional<std::string> executable_path() const = 0;
    // The system's places for the website data and caches of the
    // application with that identifier (reverse domain name).
    virtual WebDataLocations web_data_locations(const std::string& identifier) const = 0;
    // The application's name as the system shows it (an application bundle
    // names itself); absent where the system takes it from the program, and
    // the package's name is used: in menu labels ("Hide <name>", "About
    // <name>") and the About box.
    virtual std::optional<std::string> display_name() const = 0;

    // Shows the application's menus: the menu bar and context menus. Owned
    // by the platform and valid as long as it.
    virtual MenuHost& menu_host() = 0;

    // Runs the main loop on the calling thread, which becomes the main
    // thread, until exit_loop() is called; then returns the status given to
    // it. It does return: a back end whose system loop never gives control
    // back ends that loop by other means. The program's windows may still
    // exist when it returns; their owners delete them afterwards, still on
    // this thread. exit_loop() before run() makes run() return at once.
    virtual int run(ApplicationDelegate& delegate) = 0;
    virtual void exit_loop(int status) = 0;
    // Runs a task on the main thread later (never inside this call), in the
    // order posted. Safe from any thread.
    virtual void post_to_main(std::function<void()> task) = 0;
};

}  // namespace orvelin::shell
