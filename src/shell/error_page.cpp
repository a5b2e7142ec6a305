/*
 * Chooses what the user reads when a page fails to load or its process ends, and renders that as
 * HTML. error_page_for and stopped_page_for fill an ErrorPage with plain text, and
 * render_error_page puts it into the embedded template. Escaping belongs to the rendering step, so
 * text escaped earlier would come out escaped twice. Both makers choose the way back through
 * back_for, and neither sets retry_in_seconds, which the renderer turns into a line about the next
 * attempt.
 */
#include "shell/error_page.h"

#include <string>
#include <unordered_map>

#include "base/text.h"
#include "base/url.h"
#include "orvelin_shell_embedded.h"
#include "shell/notification_text.h"  // same_origin
#include "shell/site_name.h"

namespace orvelin::shell {

namespace {

// Long enough for any real host; a page can make a host name of hundreds of
// characters, which would push everything else off the page.
constexpr size_t kHostShown = 64;
// The address has a paragraph to itself, so it may run longer than a host name set inside a
// heading or sentence.
constexpr size_t kAddressShown = 300;

// Text that does not parse, or a URL without a host, stands in for the host itself, under the same
// limit.
std::string host_of(const std::string& url) {
    auto parsed = parse_url(url);
    if (parsed && parsed->host && !parsed->host->empty())
        return elide_middle(*parsed->host, kHostShown);
    return elide_middle(url, kHostShown);
}

// SecureConnectionFailed counts too, although it need not be the certificate's fault. A failure
// not listed here goes on to the offline and unreachable texts.
bool is_certificate(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::CertificateUntrusted:
        case LoadFailure::CertificateExpired:
        case LoadFailure::CertificateWrongHost:
        case LoadFailure::CertificateInvalid:
        case LoadFailure::SecureConnectionFailed:
            return true;
        default:
            return false;
    }
}

// An app page that failed gets no way back, since the way back would lead to the app itself.
// History is chosen only when the previous page belongs to the app; after a page of another site,
// or with no previous page, the app's address is used.
BackTarget back_for(const std::string& url, const std::string& app_url,
                    const std::optional<std::string>& previous_url) {
    if (same_origin(url, app_url)) return BackTarget::None;
    if (previous_url && same_origin(*previous_url, app_url)) return BackTarget::History;
    return BackTarget::AppAddress;
}

}  // namespace

// Gives nullopt for a cancelled load, which needs no page. The order of the tests decides the
// wording: a certificate failure is reported as such even when system_offline is set, and being
// offline comes before the causes that name a host.
std::optional<ErrorPage> error_page_for(const FailedLoad& load, const std::string& app_url,
                                        const std::string& app_name, bool system_offline,
                                        const std::optional<std::string>& previous_url) {
    if (load.failure == LoadFailure::Cancelled) return std::nullopt;
    ErrorPage page;
    page.url = load.url;
    page.back = back_for(load.url, app_url, previous_url);
    page.detail = load.error_text;
    const bool own = same_origin(load.url, app_url);
    const std::string host = host_of(load.url);

    if (is_certificate(load.failure)) {
        page.cause = ErrorCause::NotPrivate;
        page.heading = "This connection is not private";
        std::string why;
        // Of the five failures is_certificate accepts, four have a case here, so
        // CertificateInvalid is the one that reaches the default.
        switch (load.failure) {
            case LoadFailure::CertificateUntrusted:
                why = "Its certificate is not from an authority this computer trusts.";
                break;
            case LoadFailure::CertificateExpired:
                why = "Its certificate has expired or is not valid yet.";
                break;
            case LoadFailure::CertificateWrongHost:
                why = "Its certificate was made out for another name.";
                break;
            case LoadFailure::SecureConnectionFailed:
                why = "A secure connection to it could not be made.";
                break;
            default:
                why = "Its certificate is not valid.";
                break;
        }
        page.explanation = app_name + " cannot confirm that this is really " + host +
                           ", so it will not load it. " + why;
        page.advice = own ? "If you are on a network that asks you to sign in first, as in hotels "
                            "and airports, sign in to it in a web browser, then try again."
                          : "Someone may be trying to intercept your connection.";
        return page;
    }

    // Other may have nothing to do with the connection, so being offline is not given as its
    // reason. With system_offline set, NameNotFound reads "You're offline" while Other keeps the
    // general text. NoRoute counts as offline whatever system_offline says.
    const bool network = load.failure != LoadFailure::Other;
    if (load.failure == LoadFailure::NoRoute || (system_offline && network)) {
        page.cause = ErrorCause::Offline;
        page.heading = "You're offline";
        page.explanation = own ? app_name + " will load the app as soon as the connection is back."
                               : "This page can be loaded once the connection is back.";
        page.advice = "Check your Wi-Fi or network cable.";
        return page;
    }

    // Holds for the cases that follow; the default replaces it with ErrorCause::Other.
    page.cause = ErrorCause::Unreachable;
    switch (load.failure) {
        case LoadFailure::NameNotFound:
            page.heading = "Can't find " + host;
            page.explanation = "The name " + host + " could not be looked up. The address may be "
                               "mistyped, or the network cannot look up names right now.";
            page.advice = "Check your connection, then try again.";
            break;
        case LoadFailure::ConnectionRefused:
            page.heading = host + " refused to connect";
            page.explanation = "Nothing at this address accepts connections now. The site may be "
                               "down or starting up.";
            page.advice = kTryAgainSoon;
            break;
        case LoadFailure::ConnectionReset:
            page.heading = "The connection to " + host + " was reset";
            page.explanation = "The connection broke off before the page had loaded.";
            page.advice = kTryAgainSoon;
            break;
        case LoadFailure::HostUnreachable:
            page.heading = host + " can't be reached";
            page.explanation = "There is no way through the network to this site now.";
            page.advice = "Check your connection, then try again.";
            break;
        case LoadFailure::TimedOut:
            page.heading = host + " took too long to answer";
            page.explanation = "The site may be busy, or the connection slow.";
            page.advice = kTryAgainSoon;
            break;
        default:
            page.cause = ErrorCause::Other;
            page.heading = app_name + " couldn't load this page";
            page.explanation = "Something went wrong while loading " + host + ".";
            page.advice = kTryAgainSoon;
            break;
    }
    return page;
}

// The wording says that a reload was already tried and the problem came back, so this page fits a
// repeated failure and not the first one.
ErrorPage stopped_page_for(const std::string& url, ProcessEnd reason, const std::string& app_url,
                           const std::string& app_name,
                           const std::optional<std::string>& previous_url) {
    ErrorPage page;
    page.cause = ErrorCause::StoppedWorking;
    page.url = url;
    page.back = back_for(url, app_url, previous_url);
    page.heading = "This page stopped working";
    std::string why;
    // Without a default, a compiler that checks enum switches can point out a new ProcessEnd
    // value. Until it has a case, the explanation ends without a reason.
    switch (reason) {
        case ProcessEnd::Crashed: why = "Its process crashed."; break;
        case ProcessEnd::OutOfMemory: why = "It ran out of memory."; break;
        case ProcessEnd::Ended: why = "Its process was ended."; break;
    }
    page.explanation = "A problem occurred again right after " + app_name +
                       " reloaded this page, so it is not loading it any more. " + why;
    page.advice = "Try again when you want to load it once more.";
    return page;
}

std::string render_error_page(const ErrorPage& page, const PageIdentity& identity,
                              std::string_view nonce) {
    // Empty text gives no paragraph at all, so a page without detail has no gap. The text must
    // arrive unescaped; cls is written as it is and has to be a plain literal.
    auto paragraph = [](const char* cls, const std::string& text) {
        if (text.empty()) return std::string();
        std::string out = "<p";
        if (*cls) out += std::string(" class=\"") + cls + "\"";
        return out + ">" + escape_markup(text) + "</p>\n";
    };
    std::string body = paragraph("", page.explanation) + paragraph("", page.advice);
    if (page.retry_in_seconds) {
        // The number and the name also go into data attributes, where they can be read without
        // taking the sentence apart. One gives "1 second.", other values, zero included, give
        // "seconds."
        const int seconds = *page.retry_in_seconds;
        body += "<p id=\"status\" data-seconds=\"" + std::to_string(seconds) + "\" data-who=\"" +
                escape_markup(identity.app_name) + "\">" + escape_markup(identity.app_name) +
                " will try again in " + std::to_string(seconds) +
                (seconds == 1 ? " second." : " seconds.") + "</p>\n";
    }
    // The address is shortened before paragraph escapes it; the other way round, the cut could
    // fall in the middle of an escaped character.
    body += paragraph("address", elide_middle(page.url, kAddressShown));
    body += paragraph("detail", page.detail);

    std::string back;
    if (page.back != BackTarget::None) {
        // The app's address is written for both targets, so it is there even when data-target says
        // history.
        back = "<button id=\"back\" type=\"button\" data-target=\"";
        back += page.back == BackTarget::History ? "history" : "address";
        back += "\" data-url=\"" + escape_markup(identity.app_url) + "\">Back to " +
                escape_markup(identity.app_name) + "</button>";
    }
    std::string icon;
    if (!identity.icon_url.empty())
        icon = "<img alt=\"\" src=\"" + escape_markup(identity.icon_url) + "\">";

    // The icon, body and back values are finished markup whose parts were escaped while they were
    // built, so they go in as they are; the others are escaped here.
    const std::unordered_map<std::string_view, std::string> values{
        {"nonce", escape_markup(nonce)},
        {"heading", escape_markup(page.heading)},
        {"app_name", escape_markup(identity.app_name)},
        {"icon", icon},
        {"body", body},
        {"back", back},
    };
    // One pass over the template: what a value brings in is never read as a
    // placeholder itself.
    const std::string_view source = pages::kErrorPage;
    std::string out;
    // The extra 256 is just room for the small values; a longer result makes the string grow.
    out.reserve(source.size() + body.size() + 256);
    size_t at = 0;
    while (at < source.size()) {
        size_t open = source.find("{{", at);
        if (open == std::string_view::npos) break;
        size_t close = source.find("}}", open + 2);
        // An opening pair without a closing one ends the loop too, and the rest is copied after it
        // with its braces.
        if (close == std::string_view::npos) break;
        out.append(source.substr(at, open - at));
        // With open at 10 and close at 19, the name is the 7 characters from 12 to 18, the length
        // of "heading", and the search goes on at 21.
        auto name = source.substr(open + 2, close - open - 2);
        // An unknown name vanishes together with its braces. The match is exact, so a space inside
        // the braces makes a name unknown.
        if (auto it = values.find(name); it != values.end()) out += it->second;
        at = close + 2;
    }
    // When the template ends with a placeholder, at equals the size, for which substr gives an
    // empty view.
    out.append(source.substr(at));
    return out;
}

}  // namespace orvelin::shell
