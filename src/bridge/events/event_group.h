#pragma once

// The event command group: the page subscribes to events (listen, unlisten)
// and emits its own (emit, emit_to). Its page script defines
// `window.__BRIDGE_EVENT_INTERNALS__`.

#include <memory>

#include "bridge/command_group.h"

namespace orvelin::bridge {

class EventHub;

// The hub must outlive the group.
std::unique_ptr<CommandGroup> make_event_group(EventHub& hub);

}  // namespace orvelin::bridge
