#pragma once

// The native side of events: which listener ids want which event, per web
// view, and the emit operations that deliver an event to them.
//
// Page listeners are recorded per web view label and event name; an emit
// evaluates one delivery script in each web view that has listeners the emit
// reaches. Native listeners (code of this program) are called directly.
//
// One lock guards the records and is held for a whole emit, so a listen or
// unlisten running at the same time takes effect wholly before or wholly
// after it. Listener ids come from one counter shared by page and native
// listeners. Emits and page listens evaluate scripts in web views, so they
// run on the main thread; unlisten and has_close_listener may run anywhere.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/events/event_scripts.h"
#include "bridge/events/event_target.h"

namespace orvelin::shell {
class Registry;
}

namespace orvelin::bridge {

// An event as a native listener receives it.
struct Event {
    std::string_view name;
    std::string_view payload_json;
    ListenerId id = 0;
};

class EventHub {
public:
    using NativeHandler = std::function<void(const Event&)>;

    explicit EventHub(shell::Registry& registry);
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // Records a page listener of the web view: evaluates the listen script in
    // it, then records { target, id } and answers the new id. Nothing is
    // recorded when the web view is gone or the name is invalid.
    Result<ListenerId> listen(std::string_view webview_label, std::string_view event,
                              const EventTarget& target, uint32_t handler);

    // A listener inside this program; the target filters emits as for pages.
    Result<ListenerId> listen_native(std::string_view event, EventTarget target, NativeHandler handler);

    // Removes the listener `id` of `event`, page or native, wherever it is
    // recorded. Unknown ids are ignored.
    void unlisten(std::string_view event, ListenerId id);

    // To every listener of the name. `payload_json` is JSON text ("null" for none).
    Result<void> emit(std::string_view event, std::string_view payload_json);
    // To the listeners that `target` selects (and every Any listener).
    Result<void> emit_to(const EventTarget& target, std::string_view event, std::string_view payload_json);
    // A window's own event: to listeners on that window as Window or
    // WebviewWindow (and every Any listener).
    Result<void> emit_to_window(std::string_view window_label, std::string_view event,
                                std::string_view payload_json);

    // Whether any page holds a close-requested listener aimed at this window
    // (as Window or WebviewWindow): then the page, not the shell, closes it.
    bool has_close_listener(std::string_view window_label) const;

private:
    struct PageListener {
        EventTarget target;
        ListenerId id;
    };
    struct NativeListener {
        EventTarget target;
        ListenerId id;
        std::shared_ptr<NativeHandler> handler;
    };
    template <typename T>
    using ByName = std::map<std::string, std::vector<T>, std::less<>>;

    Result<void> emit_filtered(const EmitTarget& target, std::string_view event, std::string_view payload_json);

    shell::Registry& m_registry;
    std::atomic<ListenerId> m_next_id{0};
    mutable std::mutex m_mutex;
    std::map<std::string, ByName<PageListener>, std::less<>> m_page;  // web view label -> name -> listeners
    ByName<NativeListener> m_native;
};

}  // namespace orvelin::bridge
