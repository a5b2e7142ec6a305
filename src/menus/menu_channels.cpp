#include "menus/menu_channels.h"

#include <utility>

namespace orvelin::menus {

void MenuChannelRegistry::set(std::string menu_id, bridge::Channel channel) {
    std::optional<bridge::Channel> replaced;
    {
        std::lock_guard lock(m_mutex);
        auto [it, inserted] = m_channels.try_emplace(std::move(menu_id), channel);
        if (!inserted) replaced = std::exchange(it->second, std::move(channel));
    }
    // The replaced channel may send its end message as it goes: not under the lock.
}

std::optional<bridge::Channel> MenuChannelRegistry::find(std::string_view menu_id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_channels.find(menu_id);
    if (it == m_channels.end()) return std::nullopt;
    return it->second;
}

size_t MenuChannelRegistry::size() const {
    std::lock_guard lock(m_mutex);
    return m_channels.size();
}

}  // namespace orvelin::menus
