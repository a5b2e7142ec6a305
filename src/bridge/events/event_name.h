#pragma once

// Event names and the names of the built-in events.
//
// An event name is written unescaped into the delivery script (between single
// quotes), so only names made of Unicode letters and digits and the characters
// "-", "/", ":", "_" are accepted. The empty name is valid.

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvelin::bridge {

inline constexpr std::string_view kEventNameExtraCharacters = "-/:_";

bool is_valid_event_name(std::string_view name);

// The reason an event name is refused, or success. The reason names the
// offending text quoted and escaped (see quote_for_message), for example
//   only alphanumeric, '-', '/', ':', '_' permitted for event names: "a b"
Result<void> check_event_name(std::string_view name);

// The text between double quotes, with a backslash before '"' and '\' and
// control characters written as escapes (\n, \t, \r, \0, \u{7f}); invalid
// UTF-8 becomes U+FFFD first. Safe to show whatever the page sent.
std::string quote_for_message(std::string_view text);

// Built-in events sent to pages.
inline constexpr std::string_view kResizeEvent = "bridge://resize";
inline constexpr std::string_view kMoveEvent = "bridge://move";
inline constexpr std::string_view kCloseRequestedEvent = "bridge://close-requested";
inline constexpr std::string_view kDestroyedEvent = "bridge://destroyed";
inline constexpr std::string_view kFocusEvent = "bridge://focus";
inline constexpr std::string_view kBlurEvent = "bridge://blur";
inline constexpr std::string_view kScaleChangeEvent = "bridge://scale-change";
inline constexpr std::string_view kThemeChangedEvent = "bridge://theme-changed";
inline constexpr std::string_view kDragEnterEvent = "bridge://drag-enter";
inline constexpr std::string_view kDragOverEvent = "bridge://drag-over";
inline constexpr std::string_view kDragDropEvent = "bridge://drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "bridge://drag-leave";
inline constexpr std::string_view kWindowCreatedEvent = "bridge://window-created";
inline constexpr std::string_view kWebviewCreatedEvent = "bridge://webview-created";

}  // namespace orvelin::bridge
