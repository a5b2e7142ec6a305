/*
 * Decides which listeners an emit reaches, and converts event targets between their typed form and
 * the page's tagged JSON. The matching first settles listeners on Any and emits of a window's own
 * events, then compares kinds and labels. Reading and writing share one table of kind names, so
 * both directions agree on the spelling.
 */
#include "bridge/events/event_target.h"

#include <array>
#include <utility>

namespace orvelin::bridge {

namespace {

// A new kind needs a row here and a larger array size: without the row it would be written as
// "Any" and its name rejected on reading. The row order is also the order of the names in the
// unknown-variant error.
constexpr std::array<std::pair<TargetKind, const char*>, 6> kKinds = {{
    {TargetKind::Any, "Any"},
    {TargetKind::AnyLabel, "AnyLabel"},
    {TargetKind::App, "App"},
    {TargetKind::Window, "Window"},
    {TargetKind::Webview, "Webview"},
    {TargetKind::WebviewWindow, "WebviewWindow"},
}};

bool has_label(TargetKind kind) { return kind != TargetKind::Any && kind != TargetKind::App; }

// Listeners on Any never get this far, since reaches has already accepted them. An emit to Window
// "main" matches listeners on Window "main" and AnyLabel "main", but not WebviewWindow "main"; an
// emit to AnyLabel "main" matches all four labelled kinds.
bool aimed_at_target(const EventTarget& emit, const EventTarget& listener) {
    switch (emit.kind) {
        case TargetKind::Any: return true;
        case TargetKind::App: return listener.kind == TargetKind::App;
        case TargetKind::AnyLabel:
            return has_label(listener.kind) && listener.label == emit.label;
        case TargetKind::Window:
        case TargetKind::Webview:
        case TargetKind::WebviewWindow:
            // A listener on AnyLabel takes every labelled emit of its label.
            return (listener.kind == emit.kind || listener.kind == TargetKind::AnyLabel) &&
                   listener.label == emit.label;
    }
    return false;
}

}  // namespace

bool reaches(const EmitTarget& emit, const EventTarget& listener) {
    if (listener.kind == TargetKind::Any) return true;
    // Window events pass over AnyLabel and Webview listeners even when the label is the same.
    if (const auto* events = std::get_if<WindowEvents>(&emit))
        return (listener.kind == TargetKind::Window || listener.kind == TargetKind::WebviewWindow) &&
               listener.label == events->window_label;
    return aimed_at_target(std::get<EventTarget>(emit), listener);
}

const char* target_kind_name(TargetKind kind) {
    for (const auto& [k, name] : kKinds)
        if (k == kind) return name;
    return "Any";
}

OrderedJson to_json(const EventTarget& target) {
    OrderedJson out = OrderedJson::object();
    out["kind"] = target_kind_name(target.kind);
    if (has_label(target.kind)) out["label"] = target.label;
    return out;
}

Result<EventTarget> read_event_target(const Json& value) {
    if (!value.is_object())
        return make_error("invalid type: " + describe_json(value) + ", expected internally tagged enum EventTarget");
    auto kind_member = value.find("kind");
    if (kind_member == value.end()) return make_error("missing field `kind`");
    if (!kind_member->is_string())
        return make_error("invalid type: " + describe_json(*kind_member) + ", expected variant identifier");
    const auto& kind_name = kind_member->get_ref<const std::string&>();

    EventTarget target;
    bool known = false;
    for (const auto& [kind, name] : kKinds) {
        if (kind_name == name) {
            target.kind = kind;
            known = true;
        }
    }
    if (!known) {
        std::string reason = "unknown variant `" + kind_name + "`, expected one of ";
        for (size_t i = 0; i < kKinds.size(); ++i) {
            if (i) reason += ", ";
            reason += std::string("`") + kKinds[i].second + "`";
        }
        return make_error(std::move(reason));
    }

    // A label sent along with Any or App is ignored, so the stored label stays empty and equality
    // between such targets holds.
    if (has_label(target.kind)) {
        auto label = value.find("label");
        if (label == value.end()) return make_error("missing field `label`");
        auto text = JsonReader<std::string>::read(*label);
        if (!text) return text.error();
        target.label = std::move(*text);
    }
    return target;
}

}  // namespace orvelin::bridge
