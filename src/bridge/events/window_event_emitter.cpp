/*
 * Translates each shell window event into a named page event with a JSON payload and hands it to
 * the event hub. The translation also picks the delivery, which decides whether the hub is given a
 * window label or an AnyLabel target. Creation notices skip the translation and go out through the
 * hub's untargeted emit, with the new label as payload. Whether a close is held back is asked of
 * the hub each time, so no listener state is kept here.
 */
#include "bridge/events/window_event_emitter.h"

#include <type_traits>

#include "bridge/events/event_hub.h"
#include "bridge/events/event_name.h"
#include "bridge/geometry_json.h"

namespace orvelin::bridge {

namespace {

// Payloads are written member by member in the order the page reads them.
OrderedJson drag_payload(const std::vector<std::string>& paths, double x, double y) {
    // The inner braces build a pointer position from the two coordinates, so dragging reports x
    // and y with the same shape as other pointer JSON.
    return {{"paths", paths}, {"position", pointer_json({x, y})}};
}

// How a window event reaches the pages.
enum class Delivery {
    ToWindow,    // listeners on the window itself
    ToAnyLabel,  // everything labelled with the window's label (drag and drop)
};

// The name is a view, so it must refer to text that outlives this object, as the event name
// constants do.
struct PageEvent {
    std::string_view name;
    OrderedJson payload;
    Delivery delivery = Delivery::ToWindow;
};

// The event type selects one branch at compile time. Branches that give no delivery get ToWindow
// from the member's default; the four drag events name ToAnyLabel explicitly.
PageEvent page_event(const shell::WindowEvent& event) {
    return std::visit(
        [](const auto& e) -> PageEvent {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, shell::Resized>)
                return {kResizeEvent, size_json(e.size)};
            else if constexpr (std::is_same_v<T, shell::Moved>)
                return {kMoveEvent, position_json(e.position)};
            else if constexpr (std::is_same_v<T, shell::CloseRequested>)
                return {kCloseRequestedEvent, nullptr};
            else if constexpr (std::is_same_v<T, shell::Destroyed>)
                return {kDestroyedEvent, nullptr};
            else if constexpr (std::is_same_v<T, shell::Focused>)
                return {e.focused ? kFocusEvent : kBlurEvent, nullptr};
            else if constexpr (std::is_same_v<T, shell::ScaleChanged>)
                return {kScaleChangeEvent,
                        {{"scaleFactor", e.scale_factor}, {"size", size_json(e.inner_size)}}};
            else if constexpr (std::is_same_v<T, shell::ThemeChanged>)
                return {kThemeChangedEvent, shell::theme_name(e.theme)};
            else if constexpr (std::is_same_v<T, shell::DragEnter>)
                return {kDragEnterEvent, drag_payload(e.paths, e.x, e.y), Delivery::ToAnyLabel};
            else if constexpr (std::is_same_v<T, shell::DragOver>)
                return {kDragOverEvent, {{"position", pointer_json({e.x, e.y})}}, Delivery::ToAnyLabel};
            else if constexpr (std::is_same_v<T, shell::DragDrop>)
                return {kDragDropEvent, drag_payload(e.paths, e.x, e.y), Delivery::ToAnyLabel};
            else {
                // A new event type without a branch above stops the build here instead of going
                // out as a drag-leave.
                static_assert(std::is_same_v<T, shell::DragLeave>, "every window event has a page event");
                return {kDragLeaveEvent, nullptr, Delivery::ToAnyLabel};
            }
        },
        event);
}

}  // namespace

bool WindowEventEmitter::close_prevented(const std::string& window_label) {
    return m_hub.has_close_listener(window_label);
}

void WindowEventEmitter::on_window_event(const std::string& window_label, const shell::WindowEvent& event) {
    auto page = page_event(event);
    std::string payload = json_text(page.payload);
    // Under the matching rules of reaches, an AnyLabel target also takes in Webview and AnyLabel
    // listeners, which a window's own events do not reach.
    if (page.delivery == Delivery::ToAnyLabel)
        (void)m_hub.emit_to(EventTarget::any_label(window_label), page.name, payload);
    else
        (void)m_hub.emit_to_window(window_label, page.name, payload);
}

void WindowEventEmitter::on_window_created(const std::string& label) {
    (void)m_hub.emit(kWindowCreatedEvent, json_text(OrderedJson{{"label", label}}));
}

void WindowEventEmitter::on_webview_created(const std::string& label) {
    (void)m_hub.emit(kWebviewCreatedEvent, json_text(OrderedJson{{"label", label}}));
}

}  // namespace orvelin::bridge
