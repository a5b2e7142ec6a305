#pragma once

// The scripts the native side evaluates in a page for events: the one that
// records a page listener, and the one that delivers an emit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "bridge/events/event_target.h"

namespace orvelin::bridge {

using ListenerId = uint32_t;

// The page's listener registry object and listener dispatch function.
inline constexpr std::string_view kListenersObject = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kListenersFunction = "__internal_unstable_listeners_function_id__";

// JSON text of a value; invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string json_text(const Json& value);
std::string json_text(const OrderedJson& value);

// Defines the registry (and its member for `event`) when missing, then the
// entry for `id` with { target, handlerId }. `event` must be a valid name.
std::string listen_script(std::string_view event, ListenerId id, const EventTarget& target,
                          uint32_t handler);

// Calls the page's dispatch function with {event, payload} and the ids.
// `event` must be a valid name (it is written between quotes unescaped) and
// `payload_json` JSON text.
std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<ListenerId>& ids);

}  // namespace orvelin::bridge
