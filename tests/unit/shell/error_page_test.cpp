/*
 * Tests how a failed load or an ended page process becomes an error page, and how that page is
 * rendered to HTML. The first tests look at the page description alone: cause, heading, advice and
 * where Back leads, judged against the app's own address. The rendering tests then pass such a
 * description, sometimes altered by hand, to render_error_page and search the resulting text. Two
 * concerns run through them: text taken from the network must stay text, and optional parts of the
 * page must vanish when their field is unset.
 */
#include "shell/error_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelin::shell {
namespace {

const std::string kApp = "https://app.orvelin.test/";

// Fills in the arguments that most tests do not care about. It expects a page, so it does not suit
// a cancelled load, which yields none.
ErrorPage page_for(LoadFailure failure, const std::string& url = kApp, bool offline = false,
                   std::optional<std::string> previous = std::nullopt) {
    auto page = error_page_for({.url = url, .failure = failure, .error_text = "engine text"}, kApp,
                               "Orvelin", offline, previous);
    // ASSERT cannot be used in a function that returns a value. The failure is recorded here, and
    // the default page returned below lets the caller's checks run without touching an empty
    // optional.
    EXPECT_TRUE(page.has_value());
    return page.value_or(ErrorPage{});
}

TEST(ErrorPage, EachFailureHasItsCauseAndHeading) {
    struct Case {
        LoadFailure failure;
        bool offline;
        ErrorCause cause;
        std::string heading;
    };
    // The offline flag matters for a name lookup: the same NameNotFound gives Offline with the
    // flag set and Unreachable without it. NoRoute means Offline even when the flag is false,
    // while certificate failures and Other keep their own cause when it is true.
    for (const Case& c : std::vector<Case>{
             {LoadFailure::NoRoute, false, ErrorCause::Offline, "You're offline"},
             // The system says offline: a name that cannot be looked up is the network's fault.
             {LoadFailure::NameNotFound, true, ErrorCause::Offline, "You're offline"},
             {LoadFailure::NameNotFound, false, ErrorCause::Unreachable, "Can't find app.orvelin.test"},
             {LoadFailure::ConnectionRefused, false, ErrorCause::Unreachable,
              "app.orvelin.test refused to connect"},
             {LoadFailure::ConnectionReset, false, ErrorCause::Unreachable,
              "The connection to app.orvelin.test was reset"},
             {LoadFailure::HostUnreachable, false, ErrorCause::Unreachable,
              "app.orvelin.test can't be reached"},
             {LoadFailure::TimedOut, false, ErrorCause::Unreachable,
              "app.orvelin.test took too long to answer"},
             // Offline or not, a certificate is a certificate.
             {LoadFailure::CertificateUntrusted, true, ErrorCause::NotPrivate,
              "This connection is not private"},
             {LoadFailure::CertificateExpired, false, ErrorCause::NotPrivate,
              "This connection is not private"},
             {LoadFailure::CertificateWrongHost, false, ErrorCause::NotPrivate,
              "This connection is not private"},
             {LoadFailure::SecureConnectionFailed, false, ErrorCause::NotPrivate,
              "This connection is not private"},
             {LoadFailure::Other, true, ErrorCause::Other, "Orvelin couldn't load this page"},
         }) {
        SCOPED_TRACE(c.heading);
        ErrorPage page = page_for(c.failure, kApp, c.offline);
        EXPECT_EQ(page.cause, c.cause);
        EXPECT_EQ(page.heading, c.heading);
        EXPECT_EQ(page.url, kApp);
        EXPECT_FALSE(page.explanation.empty());
        EXPECT_FALSE(page.advice.empty());
        EXPECT_FALSE(page.retry_in_seconds.has_value());  // the recovery decides that
    }
}

TEST(ErrorPage, CancelledLoadsShowNothing) {
    // Calls error_page_for directly, because page_for would record a failure for the empty result
    // that is wanted here.
    EXPECT_FALSE(error_page_for({.url = kApp, .failure = LoadFailure::Cancelled, .error_text = ""}, kApp, "Orvelin",
                                false, std::nullopt));
}

TEST(ErrorPage, CertificatePagesSayWhyAndHintAtSignInNetworksOnlyForTheApp) {
    // The default address is the app's own, so the advice may mention sign-in networks such as
    // those in hotels. The bank address below has the same kind of failure but another site, and
    // must not get that hint.
    ErrorPage own = page_for(LoadFailure::CertificateExpired);
    EXPECT_NE(own.explanation.find("cannot confirm that this is really app.orvelin.test"),
              std::string::npos);
    EXPECT_NE(own.explanation.find("expired"), std::string::npos);
    EXPECT_NE(own.advice.find("hotels"), std::string::npos);
    ErrorPage other = page_for(LoadFailure::CertificateUntrusted, "https://bank.example/");
    EXPECT_EQ(other.advice.find("hotels"), std::string::npos);
    EXPECT_NE(other.explanation.find("authority"), std::string::npos);
    // The comparison with npos is expected to be false, so this passes when "another name" is
    // found in the explanation.
    EXPECT_EQ(page_for(LoadFailure::CertificateWrongHost).explanation.find("another name") ==
                  std::string::npos,
              false);
}

TEST(ErrorPage, BackLeadsToTheAppFromAnyOtherSite) {
    // The failed address, the entry the person came from -> where Back goes.
    struct Case {
        std::string url;
        std::optional<std::string> previous;
        BackTarget back;
    };
    // The failed address is judged first: on the app's own site Back is None, even when the person
    // came from elsewhere. Otherwise an app page as the previous entry gives History, and anything
    // else, including no entry, gives AppAddress. In the last row both addresses use http while
    // the app uses https, so neither counts as the app and the result is AppAddress.
    for (const Case& c : std::vector<Case>{
             {kApp, std::nullopt, BackTarget::None},
             {"https://app.orvelin.test/deep/page?x=1", "https://other.example/", BackTarget::None},
             {"https://other.example/", "https://app.orvelin.test/inbox", BackTarget::History},
             {"https://other.example/", "https://third.example/", BackTarget::AppAddress},
             {"https://other.example/", std::nullopt, BackTarget::AppAddress},
             // Another port or scheme is another site.
             {"https://app.orvelin.test:8443/", "https://app.orvelin.test/", BackTarget::History},
             {"http://app.orvelin.test/", "http://app.orvelin.test/", BackTarget::AppAddress},
         }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(page_for(LoadFailure::ConnectionRefused, c.url, false, c.previous).back, c.back);
    }
}

TEST(ErrorPage, StoppedPageSaysTheReason) {
    for (auto [reason, text] : std::vector<std::pair<ProcessEnd, std::string>>{
             {ProcessEnd::Crashed, "crashed"},
             {ProcessEnd::OutOfMemory, "ran out of memory"},
             {ProcessEnd::Ended, "was ended"}}) {
        // The failed address and the app address are the same here, which is why Back has to be
        // None whatever the reason.
        ErrorPage page = stopped_page_for(kApp, reason, kApp, "Orvelin", std::nullopt);
        EXPECT_EQ(page.cause, ErrorCause::StoppedWorking);
        EXPECT_EQ(page.heading, "This page stopped working");
        EXPECT_NE(page.explanation.find(text), std::string::npos) << page.explanation;
        EXPECT_EQ(page.back, BackTarget::None);
    }
}

// A page from the network chooses its address and the engine's error text
// repeats parts of it: none of it may become markup, a placeholder or a
// way out of an attribute.
TEST(ErrorPage, HostileAddressAndErrorTextStayText) {
    // Each piece tries a different way out: a script element, a quote and bracket that would close
    // an attribute, and placeholders in the template's own syntax, which a later substitution pass
    // could fill with the real nonce.
    const std::string hostile_url =
        "https://evil.example/<script>alert(1)</script>?q=\"><img src=x onerror=alert(2)>{{nonce}}{{back}}";
    const std::string hostile_text = "</p><script>alert(3)</script><!-- {{heading}} ' \" &";
    auto page = error_page_for({.url = hostile_url, .failure = LoadFailure::Other,
                                .error_text = hostile_text},
                               kApp, "Orvelin", false, std::nullopt);
    ASSERT_TRUE(page);
    page->heading += " <b>";  // even a heading is text
    std::string html = render_error_page(
        *page, {.app_name = "Orvelin", .app_url = kApp, .icon_url = "data:image/png;base64,AAAA"},
        "n0nce");
    // The page's own script tag carries a nonce attribute, so "<script>" directly followed by
    // "alert" could only come from the address or the error text being copied in unescaped.
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_EQ(html.find("</p><script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // Both searches must stop at the same place, so the first braces in the output are the literal
    // {{nonce}} from the address. Had that been substituted, the first "{{" would belong to
    // another placeholder and the positions would differ.
    EXPECT_EQ(html.find("{{"), html.find("{{nonce}}"));  // only the escaped text's own braces
    // The escaped forms must be present too; otherwise a renderer that simply dropped the address
    // and error text would pass the checks above.
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;/p&gt;&lt;script&gt;alert(3)"), std::string::npos);
    // The page's own script, and nothing else, carries the nonce.
    size_t scripts = 0;
    // Searching on from one past each match counts every opening tag once. Escaped tags begin with
    // "&lt;" and are not counted.
    for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1))
        ++scripts;
    EXPECT_EQ(scripts, 1u);
    EXPECT_NE(html.find("<script nonce=\"n0nce\">"), std::string::npos);
    // Under the content security policy a script runs only if it carries this nonce, and
    // default-src 'none' refuses the kinds of resource that no other directive allows.
    EXPECT_NE(html.find("script-src 'nonce-n0nce'"), std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

TEST(ErrorPage, RenderedPageHasHeadingButtonsAndCountdown) {
    // The previous entry is an app page and the failed one is not, so Back is History, which the
    // data-target check below depends on.
    ErrorPage page = page_for(LoadFailure::ConnectionRefused, "https://other.example/", false,
                              "https://app.orvelin.test/");
    // Set by hand, because error_page_for leaves the countdown empty.
    page.retry_in_seconds = 8;
    std::string html = render_error_page(
        page, {.app_name = "Orvelin", .app_url = kApp, .icon_url = "data:image/png;base64,AAAA"}, "n");
    EXPECT_NE(html.find("<title>other.example refused to connect</title>"), std::string::npos);
    EXPECT_NE(html.find("<h1>other.example refused to connect</h1>"), std::string::npos);
    EXPECT_NE(html.find(">Try again</button>"), std::string::npos);
    EXPECT_NE(html.find("autofocus"), std::string::npos);
    EXPECT_NE(html.find("data-target=\"history\""), std::string::npos);
    EXPECT_NE(html.find(">Back to Orvelin</button>"), std::string::npos);
    EXPECT_NE(html.find("Orvelin will try again in 8 seconds."), std::string::npos);
    EXPECT_NE(html.find("<img alt=\"\" src=\"data:image/png;base64,AAAA\">"), std::string::npos);
    EXPECT_NE(html.find(">https://other.example/</p>"), std::string::npos);
    EXPECT_NE(html.find("prefers-color-scheme: dark"), std::string::npos);

    // The same description is changed and rendered again. Going to the app's address needs the
    // address in the button itself, whereas going back in history needs none; clearing the
    // countdown must remove the whole status element.
    page.back = BackTarget::AppAddress;
    page.retry_in_seconds.reset();
    html = render_error_page(page, {.app_name = "Orvelin", .app_url = kApp, .icon_url = ""}, "n");
    EXPECT_NE(html.find("data-target=\"address\" data-url=\"https://app.orvelin.test/\""),
              std::string::npos);
    EXPECT_EQ(html.find("id=\"status\""), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);

    // With nowhere to go back to, the button is left out altogether rather than disabled.
    page.back = BackTarget::None;
    html = render_error_page(page, {.app_name = "Orvelin", .app_url = kApp, .icon_url = ""}, "n");
    EXPECT_EQ(html.find("id=\"back\""), std::string::npos);
}

TEST(ErrorPage, LongHostsAreShortenedInTheMiddle) {
    // The host is 310 characters long, yet the heading must stay under 120. Its end has to survive
    // the cut, since the last labels of a host name tell whose site it is; keeping only the start
    // would show nothing but the letter a.
    const std::string host = std::string(300, 'a') + ".evil.test";
    ErrorPage page = page_for(LoadFailure::ConnectionRefused, "https://" + host + "/");
    EXPECT_LT(page.heading.size(), 120u);
    EXPECT_NE(page.heading.find("evil.test refused to connect"), std::string::npos);
}

}  // namespace
}  // namespace orvelin::shell
