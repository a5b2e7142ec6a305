#pragma once

// How many notifications a page may show. A page that the person allowed to
// show notifications could post thousands, to bury the desktop or to fill
// the program's memory with what it keeps of them. Each origin may show
// kNotificationsPerMinute in any minute; past that its notifications are
// refused. Of all that are shown, at most kNotificationsKept are kept: the
// oldest is withdrawn (from the desktop and for its page) to make room.
//
// Main thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace orvelin::shell {

inline constexpr size_t kNotificationsPerMinute = 10;
inline constexpr size_t kNotificationsKept = 20;

class NotificationLimits {
public:
    using Clock = std::chrono::steady_clock;

    struct Admission {
        bool admitted = false;
        // A notification shown before, to be withdrawn to make room.
        std::optional<uint64_t> withdraw;
    };

    // A notification `id` of `origin` at `now`: refused once the origin has
    // shown kNotificationsPerMinute in the minute before; admitted and kept
    // otherwise, with the oldest kept one to withdraw when more than
    // kNotificationsKept would be kept.
    Admission admit(uint64_t id, const std::string& origin, Clock::time_point now);

    // The notification is gone (closed by its page, by the desktop, or
    // never shown): it no longer takes a place. Its minute still counts.
    void forget(uint64_t id);

    size_t kept() const { return m_kept.size(); }

private:
    std::map<std::string, std::deque<Clock::time_point>> m_recent;  // per origin, oldest first
    std::deque<uint64_t> m_kept;  // oldest first
};

}  // namespace orvelin::shell
