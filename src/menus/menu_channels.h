#pragma once

// The menu channel registry: which page channel hears about which menu id.
// An entry is made whenever a menu or item is created with a channel; adding
// an id again replaces its channel (the replaced channel ends when nothing
// else holds it). Entries are never removed: a page may drop its resource
// ids and still hear about items it can see in a menu.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/channels/channel.h"

namespace orvelin::menus {

class MenuChannelRegistry {
public:
    void set(std::string menu_id, bridge::Channel channel);
    std::optional<bridge::Channel> find(std::string_view menu_id) const;
    size_t size() const;

private:
    // Held only for one lookup or change; channels are sent on outside it.
    mutable std::mutex m_mutex;
    std::map<std::string, bridge::Channel, std::less<>> m_channels;
};

}  // namespace orvelin::menus
