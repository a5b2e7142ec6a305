#include "shell/notification_limits.h"

#include <algorithm>

namespace orvelin::shell {

NotificationLimits::Admission NotificationLimits::admit(uint64_t id, const std::string& origin,
                                                        Clock::time_point now) {
    // What is older than a minute no longer counts, and origins that have
    // shown nothing for a minute take no memory.
    for (auto it = m_recent.begin(); it != m_recent.end();) {
        while (!it->second.empty() && now - it->second.front() >= std::chrono::minutes(1)) it->second.pop_front();
        it = it->second.empty() ? m_recent.erase(it) : std::next(it);
    }
    std::deque<Clock::time_point>& recent = m_recent[origin];
    if (recent.size() >= kNotificationsPerMinute) return {};
    recent.push_back(now);
    Admission admission{true, std::nullopt};
    m_kept.push_back(id);
    if (m_kept.size() > kNotificationsKept) {
        admission.withdraw = m_kept.front();
        m_kept.pop_front();
    }
    return admission;
}

void NotificationLimits::forget(uint64_t id) {
    auto it = std::find(m_kept.begin(), m_kept.end(), id);
    if (it != m_kept.end()) m_kept.erase(it);
}

}  // namespace orvelin::shell
