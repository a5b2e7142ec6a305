#include "bridge/events/event_hub.h"

#include <algorithm>

#include "bridge/events/event_name.h"
#include "shell/registry.h"

namespace orvelin::bridge {

namespace {

template <typename T>
void remove_id(std::map<std::string, std::vector<T>, std::less<>>& by_name, std::string_view event,
               ListenerId id) {
    auto entry = by_name.find(event);
    if (entry == by_name.end()) return;
    std::erase_if(entry->second, [id](const T& listener) { return listener.id == id; });
    // Empty entries go, so a page that listens and unlistens in a loop leaves nothing behind.
    if (entry->second.empty()) by_name.erase(entry);
}

}  // namespace

EventHub::EventHub(shell::Registry& registry) : m_registry(registry) {}

Result<ListenerId> EventHub::listen(std::string_view webview_label, std::string_view event,
                                    const EventTarget& target, uint32_t handler) {
    if (auto valid = check_event_name(event); !valid) return valid.error();
    std::lock_guard lock(m_mutex);
    auto* webview = m_registry.webview(webview_label);
    if (!webview || !webview->native) return make_error("failed to acquire webview reference");
    ListenerId id = m_next_id.fetch_add(1);
    // The page learns of the listener before any emit can name it: both happen under the lock.
    webview->native->evaluate_script(listen_script(event, id, target, handler));
    auto& by_name = m_page[std::string(webview_label)];
    auto entry = by_name.find(event);
    if (entry == by_name.end()) entry = by_name.emplace(std::string(event), std::vector<PageListener>{}).first;
    entry->second.push_back({target, id});
    return id;
}

Result<ListenerId> EventHub::listen_native(std::string_view event, EventTarget target, NativeHandler handler) {
    if (auto valid = check_event_name(event); !valid) return valid.error();
    std::lock_guard lock(m_mutex);
    ListenerId id = m_next_id.fetch_add(1);
    auto entry = m_native.find(event);
    if (entry == m_native.end()) entry = m_native.emplace(std::string(event), std::vector<NativeListener>{}).first;
    entry->second.push_back({std::move(target), id, std::make_shared<NativeHandler>(std::move(handler))});
    return id;
}

void EventHub::unlisten(std::string_view event, ListenerId id) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_page.begin(); it != m_page.end();) {
        remove_id(it->second, event, id);
        it = it->second.empty() ? m_page.erase(it) : std::next(it);
    }
    remove_id(m_native, event, id);
}

Result<void> EventHub::emit(std::string_view event, std::string_view payload_json) {
    return emit_filtered(EventTarget::any(), event, payload_json);
}

Result<void> EventHub::emit_to(const EventTarget& target, std::string_view event, std::string_view payload_json) {
    return emit_filtered(target, event, payload_json);
}

Result<void> EventHub::emit_to_window(std::string_view window_label, std::string_view event,
                                      std::string_view payload_json) {
    return emit_filtered(WindowEvents{std::string(window_label)}, event, payload_json);
}

Result<void> EventHub::emit_filtered(const EmitTarget& target, std::string_view event,
                                     std::string_view payload_json) {
    // The name goes into the delivery script unescaped; only valid names may.
    if (auto valid = check_event_name(event); !valid) return valid.error();

    std::vector<std::pair<ListenerId, std::shared_ptr<NativeHandler>>> natives;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [webview_label, by_name] : m_page) {
            auto entry = by_name.find(event);
            if (entry == by_name.end()) continue;
            std::vector<ListenerId> ids;
            for (const auto& listener : entry->second)
                if (reaches(target, listener.target)) ids.push_back(listener.id);
            if (ids.empty()) continue;
            // Records outlive their web view (a closed window); such a page no longer exists.
            auto* webview = m_registry.webview(webview_label);
            if (!webview || !webview->native) continue;
            webview->native->evaluate_script(delivery_script(event, payload_json, ids));
        }
        if (auto entry = m_native.find(event); entry != m_native.end())
            for (const auto& listener : entry->second)
                if (reaches(target, listener.target)) natives.emplace_back(listener.id, listener.handler);
    }
    // Native handlers run outside the lock: one that listens, unlistens or
    // emits in turn must not deadlock. The selection above was made under it.
    for (const auto& [id, handler] : natives) (*handler)(Event{event, payload_json, id});
    return {};
}

bool EventHub::has_close_listener(std::string_view window_label) const {
    const EmitTarget own_events = WindowEvents{std::string(window_label)};
    std::lock_guard lock(m_mutex);
    for (const auto& [webview_label, by_name] : m_page) {
        auto entry = by_name.find(kCloseRequestedEvent);
        if (entry == by_name.end()) continue;
        for (const auto& listener : entry->second)
            // An Any listener hears the close request but does not take the close over.
            if (listener.target.kind != TargetKind::Any && reaches(own_events, listener.target)) return true;
    }
    return false;
}

}  // namespace orvelin::bridge
