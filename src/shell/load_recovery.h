#pragma once

// What a web view does when its page cannot be shown, so that the person
// is never left without a way on. A back end reports the main frame's load
// events and the end of the web process, and carries out what it is told:
// show an error page at the failed address, reload, or set a timer for an
// automatic retry.
//
// - A failed load shows an error page (error_page.h); a cancelled one shows
//   nothing.
// - While an error page for the application's own address shows a network
//   cause (not a certificate), it tries again by itself: when the network
//   comes back, else after 2, 4, 8 and 16 seconds and then every 30. The
//   pauses start over once a page has loaded or the network is back.
// - When the web process ends, the page is reloaded at once; if it ends
//   again within 10 seconds of that reload, a "stopped working" page shows
//   and nothing is reloaded until the person asks (Try again, or any other
//   load they start).

#include <chrono>
#include <optional>
#include <string>

#include "shell/error_page.h"

namespace orvelin::shell {

// The pause before automatic retry number `attempt` (0 is the first).
std::chrono::seconds retry_delay(unsigned attempt);

class LoadRecovery {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kQuickCrash{10};

    LoadRecovery(std::string app_url, std::string app_name);

    // A main-frame load failed. Returns the page to show in its place, with
    // retry_in_seconds set when it will try again by itself (the back end
    // then calls retry_due() that much later, unless a load starts first);
    // nothing for a load that was cancelled on purpose.
    std::optional<ErrorPage> load_failed(const FailedLoad& load, bool system_offline,
                                         const std::optional<std::string>& previous_url);

    // A load that is not one of the error pages started (a reload, a link,
    // the person's Try again). A pending automatic retry is off; a page
    // that had stopped working may be reloaded again.
    void load_started(Clock::time_point now);
    // A page that is not an error page has been committed: the pauses
    // between automatic retries start over.
    void page_committed();

    // The pending automatic retry is due: true when the back end must reload.
    bool retry_due();
    // The system reports the network available again: true when the back end
    // must reload now (an error page that retries by itself is showing).
    bool network_back();

    enum class AfterProcessEnd {
        Reload,       // reload the page at once
        ShowStopped,  // show stopped_page() in its place; no reload
    };
    AfterProcessEnd process_ended(Clock::time_point now);
    // The "stopped working" page for the document at `url`.
    ErrorPage stopped_page(const std::string& url, ProcessEnd reason,
                           const std::optional<std::string>& previous_url) const;

    bool retry_pending() const { return m_retry_pending; }
    bool stopped() const { return m_stopped; }

private:
    std::string m_app_url;
    std::string m_app_name;
    unsigned m_attempt = 0;  // automatic retries since a page last loaded
    bool m_retry_pending = false;
    bool m_stopped = false;
    std::optional<Clock::time_point> m_reloaded_at;  // after the last end of the process
};

}  // namespace orvelin::shell
