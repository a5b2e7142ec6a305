#include "shell/load_recovery.h"

#include <utility>

#include "shell/notification_text.h"  // same_origin

namespace orvelin::shell {

std::chrono::seconds retry_delay(unsigned attempt) {
    // Soon at first, for a host that is just starting or a network that is
    // just coming up; then no more often than every half minute.
    constexpr unsigned kGrowing = 4;  // 2, 4, 8, 16
    if (attempt >= kGrowing) return std::chrono::seconds(30);
    return std::chrono::seconds(2u << attempt);
}

LoadRecovery::LoadRecovery(std::string app_url, std::string app_name)
    : m_app_url(std::move(app_url)), m_app_name(std::move(app_name)) {}

std::optional<ErrorPage> LoadRecovery::load_failed(const FailedLoad& load, bool system_offline,
                                                   const std::optional<std::string>& previous_url) {
    auto page = error_page_for(load, m_app_url, m_app_name, system_offline, previous_url);
    if (!page) return page;
    m_retry_pending = false;
    const bool by_itself = page->cause != ErrorCause::NotPrivate &&
                           page->cause != ErrorCause::StoppedWorking &&
                           same_origin(load.url, m_app_url);
    if (by_itself) {
        page->retry_in_seconds = static_cast<int>(retry_delay(m_attempt).count());
        if (page->advice == kTryAgainSoon) page->advice.clear();
        ++m_attempt;
        m_retry_pending = true;
    }
    return page;
}

void LoadRecovery::load_started(Clock::time_point now) {
    m_retry_pending = false;
    if (m_stopped) {
        // The person asked for the page again: that counts as the reload
        // after an end, so one more quick end stops it again at once.
        m_stopped = false;
        m_reloaded_at = now;
    }
}

void LoadRecovery::page_committed() { m_attempt = 0; }

bool LoadRecovery::retry_due() {
    if (!m_retry_pending) return false;
    m_retry_pending = false;
    return true;
}

bool LoadRecovery::network_back() {
    if (!m_retry_pending) return false;
    m_retry_pending = false;
    m_attempt = 0;
    return true;
}

LoadRecovery::AfterProcessEnd LoadRecovery::process_ended(Clock::time_point now) {
    m_retry_pending = false;
    if (m_stopped) return AfterProcessEnd::ShowStopped;
    if (m_reloaded_at && now - *m_reloaded_at <= kQuickCrash) {
        m_stopped = true;
        return AfterProcessEnd::ShowStopped;
    }
    m_reloaded_at = now;
    return AfterProcessEnd::Reload;
}

ErrorPage LoadRecovery::stopped_page(const std::string& url, ProcessEnd reason,
                                     const std::optional<std::string>& previous_url) const {
    return stopped_page_for(url, reason, m_app_url, m_app_name, previous_url);
}

}  // namespace orvelin::shell
