#pragma once

// An in-memory window shell for unit tests: windows and web views are plain
// records, scripts are recorded instead of run, and the test raises events
// by calling the delegates (or the helpers below).

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "menus/headless_menu_host.h"
#include "shell/platform.h"

namespace orvelin::headless {

class HeadlessWebView : public shell::NativeWebView {
public:
    void evaluate_script(std::string script) override { evaluated.push_back(std::move(script)); }
    std::string main_frame_uri() const override { return uri; }
    shell::PhysicalPosition position() const override { return {0, 0}; }
    shell::PhysicalSize size() const override;
    void execute_editing_command(shell::EditingCommand command) override {
        editing_commands.push_back(command);
    }

    std::string uri;
    std::vector<std::string> user_scripts;
    std::string bridge_world_script;
    std::vector<std::string> evaluated;
    std::vector<shell::EditingCommand> editing_commands;
    const class HeadlessWindow* window = nullptr;
};

class HeadlessWindow : public shell::NativeWindow {
public:
    HeadlessWindow(const shell::WindowAttributes& attributes, shell::WindowDelegate& delegate, double scale);
    ~HeadlessWindow() override;

    std::string title() const override { return m_title; }
    double scale_factor() const override { return scale; }
    shell::PhysicalPosition inner_position() const override { return inner_pos; }
    shell::PhysicalPosition outer_position() const override { return outer_pos; }
    shell::PhysicalSize inner_size() const override;
    shell::PhysicalSize outer_size() const override;
    shell::WindowState state() const override { return window_state; }
    shell::Theme theme() const override { return current_theme; }
    std::optional<shell::Monitor> current_monitor() const override { return monitor; }

    void maximize() override { window_state.maximized = true; }
    void unmaximize() override { window_state.maximized = false; }
    void minimize() override { window_state.minimized = true; }
    void set_fullscreen(bool fullscreen) override { window_state.fullscreen = fullscreen; }
    void request_close() override;
    void destroy() override;

    shell::NativeWebView& webview() override { return m_webview; }
    HeadlessWebView& headless_webview() { return m_webview; }
    shell::WindowDelegate& delegate() { return m_delegate; }
    const shell::WindowAttributes& attributes() const { return m_attributes; }

    // Test helpers: what the desktop would report.
    void raise(const shell::WindowEvent& event) { m_delegate.on_window_event(event); }

    double scale = 1;
    shell::LogicalSize logical_inner;
    shell::PhysicalPosition inner_pos;
    shell::PhysicalPosition outer_pos;
    shell::WindowState window_state;
    shell::Theme current_theme = shell::Theme::Light;
    std::optional<shell::Monitor> monitor;
    bool destroyed = false;
    // How often a reopen brought the window forward.
    int presented = 0;
    // Expires when this object is deleted, which its owner may do at any time.
    std::weak_ptr<const bool> alive() const { return m_alive; }

private:
    shell::WindowAttributes m_attributes;
    std::string m_title;
    shell::WindowDelegate& m_delegate;
    HeadlessWebView m_webview;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

class HeadlessPlatform : public shell::Platform {
public:
    HeadlessPlatform();

    std::string os_name() const override { return os; }
    bool answers_call_messages() const override { return answer_call_messages; }
    Result<std::unique_ptr<shell::NativeWindow>> create_window(const shell::WindowAttributes& attributes,
                                                               shell::WindowDelegate& delegate) override;
    std::vector<shell::Monitor> available_monitors() const override { return monitors; }
    std::optional<shell::Monitor> primary_monitor() const override;
    std::optional<shell::PointerPosition> cursor_position() const override { return cursor; }
    shell::Theme system_theme() const override { return theme; }
    std::optional<std::string> executable_path() const override { return executable; }
    shell::WebDataLocations web_data_locations(const std::string& identifier) const override {
        return {web_data_root + "/data/" + identifier, web_data_root + "/cache/" + identifier};
    }
    std::optional<std::string> display_name() const override { return name; }
    shell::MenuHost& menu_host() override { return menus; }

    // Calls on_ready, then runs posted tasks until exit_loop or nothing is
    // left. With another_instance set it returns 0 at once, as a second
    // launch does once it has handed over to the running instance.
    int run(shell::ApplicationDelegate& delegate) override;
    void exit_loop(int status) override { exit_status = status; }
    void post_to_main(std::function<void()> task) override { m_tasks.push_back(std::move(task)); }
    // Runs every posted task (and those they post); returns how many ran.
    size_t run_pending();
    // What a second launch does to the running instance: the delegate hears
    // a reopen with whether a live window is shown, and when it answers true
    // every shown window is restored (no longer minimised) and presented.
    // Returns the delegate's answer; false outside run().
    bool reopen();

    // The windows made so far, in creation order (alive or not).
    std::vector<HeadlessWindow*> windows;
    std::string os = "linux";
    bool answer_call_messages = true;
    std::vector<shell::Monitor> monitors;
    std::optional<shell::PointerPosition> cursor;
    shell::Theme theme = shell::Theme::Light;
    std::optional<std::string> executable;
    std::string web_data_root = "/nonexistent/orvelin-headless";
    std::optional<std::string> name;
    double scale = 1;
    menus::HeadlessMenuHost menus;
    std::optional<int> exit_status;
    // Makes the next create_window fail with this text.
    std::optional<std::string> fail_next_window;
    // Another instance of the application runs: run() hands over to it.
    bool another_instance = false;
    // The delegate given to run(), while it runs.
    shell::ApplicationDelegate* delegate = nullptr;

private:
    std::deque<std::function<void()>> m_tasks;
    // Every window made, with the token that says whether it still exists.
    std::vector<std::pair<HeadlessWindow*, std::weak_ptr<const bool>>> m_made;
};

}  // namespace orvelin::headless
