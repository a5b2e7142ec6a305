#pragma once

// A command group: a named table of commands that the page may call as
// "plugin:<group>|<command>", plus the page script the group adds to every page.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "bridge/call.h"

namespace orvelin::shell {
class Platform;
class Registry;
}  // namespace orvelin::shell

namespace orvelin::bridge {

class EventHub;
class Channels;

// What commands may use of the running application. Every reference lives as
// long as the application.
struct Services {
    shell::Platform& platform;
    shell::Registry& registry;
    EventHub* events = nullptr;
    Channels* channels = nullptr;
    std::string os_name;  // "linux", "macos"
};

// One call as a command sees it.
struct Call {
    std::string_view command;    // command name without group
    const CallBody& body;
    std::string webview_label;   // the calling web view
    std::string window_label;    // the window that holds it
    const shell::Headers& headers;
    Services& services;
    Responder responder;

    Args args() const { return Args(body, command); }
};

class CommandGroup {
public:
    using Handler = std::function<void(Call&)>;
    // A handler that answers at once with a value or an error text.
    using SyncHandler = std::function<Result<OrderedJson>(Call&)>;

    explicit CommandGroup(std::string name, std::string page_script = {})
        : m_name(std::move(name)), m_page_script(std::move(page_script)) {}

    const std::string& name() const { return m_name; }
    const std::string& page_script() const { return m_page_script; }

    // A handler answers through call.responder, now or later on the main loop.
    void add(std::string command, Handler handler) {
        m_commands.insert_or_assign(std::move(command), std::move(handler));
    }
    void add_sync(std::string command, SyncHandler handler) {
        add(std::move(command), [handler = std::move(handler)](Call& call) {
            auto result = handler(call);
            if (result)
                call.responder.ok(*result);
            else
                call.responder.fail(result.error().text);
        });
    }

    const Handler* find(std::string_view command) const {
        auto it = m_commands.find(command);
        return it == m_commands.end() ? nullptr : &it->second;
    }

    // The names of the commands that have a handler, in sorted order.
    std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const auto& [name, handler] : m_commands) names.push_back(name);
        return names;
    }

private:
    std::string m_name;
    std::string m_page_script;
    std::map<std::string, Handler, std::less<>> m_commands;
};

}  // namespace orvelin::bridge
