#include "shell/load_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvelin::shell {
namespace {

using namespace std::chrono_literals;
using After = LoadRecovery::AfterProcessEnd;

const std::string kApp = "https://app.orvelin.test/";

FailedLoad failure(LoadFailure kind, const std::string& url = kApp) {
    return {.url = url, .failure = kind, .error_text = "text"};
}

TEST(LoadRecovery, RetryPausesGrowThenStayAtHalfAMinute) {
    std::vector<long> delays;
    for (unsigned attempt = 0; attempt < 7; ++attempt) delays.push_back(retry_delay(attempt).count());
    EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 16, 30, 30, 30}));
    EXPECT_EQ(retry_delay(1000000).count(), 30);
}

TEST(LoadRecovery, TheAppsOwnAddressRetriesByItselfOnNetworkCausesOnly) {
    // failure, url -> whether the page tries again by itself
    struct Case {
        LoadFailure failure;
        std::string url;
        bool by_itself;
    };
    for (const Case& c : std::vector<Case>{
             {LoadFailure::ConnectionRefused, kApp, true},
             {LoadFailure::NoRoute, "https://app.orvelin.test/inbox", true},
             {LoadFailure::NameNotFound, kApp, true},
             {LoadFailure::TimedOut, kApp, true},
             {LoadFailure::Other, kApp, true},
             {LoadFailure::CertificateUntrusted, kApp, false},
             {LoadFailure::CertificateExpired, kApp, false},
             {LoadFailure::SecureConnectionFailed, kApp, false},
             {LoadFailure::ConnectionRefused, "https://other.example/", false},
         }) {
        SCOPED_TRACE(c.url);
        LoadRecovery recovery(kApp, "Orvelin");
        auto page = recovery.load_failed(failure(c.failure, c.url), false, std::nullopt);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->retry_in_seconds.has_value(), c.by_itself);
        // The countdown takes the place of "try again in a moment".
        EXPECT_EQ(page->advice == kTryAgainSoon, !c.by_itself && c.failure == LoadFailure::ConnectionRefused);
        EXPECT_EQ(recovery.retry_pending(), c.by_itself);
        EXPECT_EQ(recovery.retry_due(), c.by_itself);
        EXPECT_FALSE(recovery.retry_due());  // once
    }
}

TEST(LoadRecovery, EachFailedRetryWaitsLongerUntilAPageLoads) {
    LoadRecovery recovery(kApp, "Orvelin");
    const auto now = LoadRecovery::Clock::now();
    std::vector<int> shown;
    for (int i = 0; i < 6; ++i) {
        auto page = recovery.load_failed(failure(LoadFailure::ConnectionRefused), false, std::nullopt);
        shown.push_back(page->retry_in_seconds.value_or(-1));
        ASSERT_TRUE(recovery.retry_due());
        recovery.load_started(now);  // the reload; its error page is not a page
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 4, 8, 16, 30, 30}));

    recovery.page_committed();
    auto page = recovery.load_failed(failure(LoadFailure::ConnectionRefused), false, std::nullopt);
    EXPECT_EQ(page->retry_in_seconds, 2);
}

TEST(LoadRecovery, ALoadThatStartsCallsOffThePendingRetry) {
    LoadRecovery recovery(kApp, "Orvelin");
    recovery.load_failed(failure(LoadFailure::ConnectionRefused), false, std::nullopt);
    recovery.load_started(LoadRecovery::Clock::now());  // the person's Try again, or a link
    EXPECT_FALSE(recovery.retry_due());
    EXPECT_FALSE(recovery.network_back());
}

TEST(LoadRecovery, TheNetworkComingBackReloadsAtOnceAndStartsThePausesOver) {
    LoadRecovery recovery(kApp, "Orvelin");
    EXPECT_FALSE(recovery.network_back());  // nothing showing
    for (int i = 0; i < 3; ++i) {
        recovery.load_failed(failure(LoadFailure::NoRoute), true, std::nullopt);
        recovery.load_started(LoadRecovery::Clock::now());
    }
    auto page = recovery.load_failed(failure(LoadFailure::NoRoute), true, std::nullopt);
    EXPECT_EQ(page->retry_in_seconds, 16);
    EXPECT_TRUE(recovery.network_back());
    EXPECT_FALSE(recovery.retry_due());  // the timer's turn is gone
    page = recovery.load_failed(failure(LoadFailure::NoRoute), true, std::nullopt);
    EXPECT_EQ(page->retry_in_seconds, 2);

    // A certificate page does not retry when the network comes back either.
    LoadRecovery certificate(kApp, "Orvelin");
    certificate.load_failed(failure(LoadFailure::CertificateUntrusted), false, std::nullopt);
    EXPECT_FALSE(certificate.network_back());
}

TEST(LoadRecovery, CancelledLoadsLeaveEverythingAsItWas) {
    LoadRecovery recovery(kApp, "Orvelin");
    recovery.load_failed(failure(LoadFailure::ConnectionRefused), false, std::nullopt);
    EXPECT_FALSE(recovery.load_failed(failure(LoadFailure::Cancelled), false, std::nullopt));
    EXPECT_TRUE(recovery.retry_pending());
}

TEST(LoadRecovery, ASecondQuickEndOfTheProcessStopsTheReloads) {
    LoadRecovery recovery(kApp, "Orvelin");
    auto t = LoadRecovery::Clock::now();
    EXPECT_EQ(recovery.process_ended(t), After::Reload);  // the first end reloads at once
    EXPECT_EQ(recovery.process_ended(t + 10s), After::ShowStopped);
    EXPECT_TRUE(recovery.stopped());
    // The stopped page's own process may end too: it is shown again, nothing reloaded.
    EXPECT_EQ(recovery.process_ended(t + 60s), After::ShowStopped);

    // The person asks (Try again): the page loads once more, and a quick end
    // of that load stops it again without another reload.
    recovery.load_started(t + 100s);
    EXPECT_FALSE(recovery.stopped());
    EXPECT_EQ(recovery.process_ended(t + 103s), After::ShowStopped);
    recovery.load_started(t + 200s);
    EXPECT_EQ(recovery.process_ended(t + 211s), After::Reload);  // not quick: a fresh first end
}

TEST(LoadRecovery, EndsFarApartAlwaysReload) {
    LoadRecovery recovery(kApp, "Orvelin");
    auto t = LoadRecovery::Clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(recovery.process_ended(t + i * 11s), After::Reload);
    // Loads in between (links, reloads) do not make an end "quick".
    recovery.load_started(t + 100s);
    EXPECT_EQ(recovery.process_ended(t + 101s), After::Reload);
}

TEST(LoadRecovery, AnEndCallsOffThePendingRetry) {
    LoadRecovery recovery(kApp, "Orvelin");
    recovery.load_failed(failure(LoadFailure::ConnectionRefused), false, std::nullopt);
    EXPECT_EQ(recovery.process_ended(LoadRecovery::Clock::now()), After::Reload);
    EXPECT_FALSE(recovery.retry_due());
}

TEST(LoadRecovery, StoppedPageNamesTheAddressAndTheWayBack) {
    LoadRecovery recovery(kApp, "Orvelin");
    ErrorPage page = recovery.stopped_page("https://other.example/", ProcessEnd::OutOfMemory, kApp);
    EXPECT_EQ(page.url, "https://other.example/");
    EXPECT_EQ(page.back, BackTarget::History);
    EXPECT_FALSE(page.retry_in_seconds);
}

}  // namespace
}  // namespace orvelin::shell
