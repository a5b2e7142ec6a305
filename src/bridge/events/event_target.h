#pragma once

// Event targets: the filter a listener names when it subscribes, and the
// target an emit is aimed at. The page writes them as JSON objects tagged by
// `kind`: {"kind":"Window","label":"main"}, {"kind":"Any"}.

#include <string>
#include <variant>

#include "base/result.h"
#include "bridge/args.h"
#include "bridge/call.h"

namespace orvelin::bridge {

enum class TargetKind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

struct EventTarget {
    TargetKind kind = TargetKind::Any;
    std::string label;  // empty and unused for Any and App

    static EventTarget any() { return {TargetKind::Any, {}}; }
    static EventTarget app() { return {TargetKind::App, {}}; }
    static EventTarget any_label(std::string label) { return {TargetKind::AnyLabel, std::move(label)}; }
    static EventTarget window(std::string label) { return {TargetKind::Window, std::move(label)}; }
    static EventTarget webview(std::string label) { return {TargetKind::Webview, std::move(label)}; }
    static EventTarget webview_window(std::string label) {
        return {TargetKind::WebviewWindow, std::move(label)};
    }

    bool operator==(const EventTarget&) const = default;
};

// The emit of a window's own events (resize, move, close-requested, ...):
// it reaches the listeners that name that window as a Window or WebviewWindow.
struct WindowEvents {
    std::string window_label;
    bool operator==(const WindowEvents&) const = default;
};

// What one emit is aimed at. An emit without a target is aimed at Any.
using EmitTarget = std::variant<EventTarget, WindowEvents>;

// Whether an emit aimed at `emit` reaches a listener whose target is `listener`.
// Labels are compared byte for byte.
bool reaches(const EmitTarget& emit, const EventTarget& listener);

const char* target_kind_name(TargetKind kind);

// {"kind": ..., "label": ...}; `label` only for the kinds that have one.
OrderedJson to_json(const EventTarget& target);

// Reads a target object, `kind` first. The error is the reason alone, to be
// wrapped in the argument error text of the call.
Result<EventTarget> read_event_target(const Json& value);

template <>
struct JsonReader<EventTarget> {
    static Result<EventTarget> read(const Json& value) { return read_event_target(value); }
};

}  // namespace orvelin::bridge
