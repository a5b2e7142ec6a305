#pragma once

// The "__BRIDGE_CHANNEL__" group: its one command "fetch" hands the page a
// large channel message that waits in the channel data queue. The permission
// check lets every page call it; a page can only name data by its id.

#include <memory>

#include "bridge/command_group.h"

namespace orvelin::bridge {

class Channels;

inline constexpr std::string_view kChannelGroupName = "__BRIDGE_CHANNEL__";

// "fetch" reads the header Bridge-Channel-Id (decimal u32) and answers the
// queued message (JSON as application/json, bytes as application/octet-stream),
// removing it. A missing or non-numeric header fails with
// "missing channel id header", an id not in the queue with "data not found".
std::unique_ptr<CommandGroup> make_channel_group(Channels& channels);

}  // namespace orvelin::bridge
