#pragma once

// The page a web view shows in place of a page that could not be loaded:
// what happened in plain words, the address, and what the person can do
// (try again; go back to the application). It is shown at the failed
// address, so it is a document of that origin: nothing on it comes from the
// network but the address and the engine's error text, and both are escaped
// text, never markup. Its buttons are ordinary page script (reload, back in
// the history, go to the application's address); they call nothing of the
// bridge.

#include <optional>
#include <string>
#include <string_view>

namespace orvelin::shell {

// Why a main-frame load ended without a page, as the back end reads the
// engine's error.
enum class LoadFailure {
    // Not a failure: a load replaced by another or stopped, a download, a
    // refused new window, a 204 answer, a policy decision. Nothing is shown.
    Cancelled,
    NoRoute,  // the network cannot be reached at all
    NameNotFound,
    ConnectionRefused,
    ConnectionReset,
    HostUnreachable,
    TimedOut,
    CertificateUntrusted,  // not from an authority the system trusts
    CertificateExpired,    // expired or not yet valid
    CertificateWrongHost,  // made out for another name
    CertificateInvalid,    // revoked, insecure or otherwise not acceptable
    SecureConnectionFailed,
    Other,
};

// Why the web process of a page ended.
enum class ProcessEnd { Crashed, OutOfMemory, Ended };

enum class ErrorCause {
    Offline,         // no network
    Unreachable,     // the host's name, its connection
    NotPrivate,      // a certificate or secure connection not to be trusted
    StoppedWorking,  // the page's process ended again right after a reload
    Other,
};

// Where "Back to <app>" goes.
enum class BackTarget {
    None,        // the page is the application's own: no such button
    History,     // the previous history entry, which is the application's
    AppAddress,  // the application's address
};

// The advice of pages whose cause may pass by itself; a page that tries
// again by itself shows when it will instead.
inline constexpr const char* kTryAgainSoon = "Try again in a moment.";

struct ErrorPage {
    ErrorCause cause = ErrorCause::Other;
    std::string url;  // the failed address
    // Plain text; escaped when the page is made.
    std::string heading;
    std::string explanation;
    std::string advice;
    std::string detail;  // the engine's error text, when it helps
    // Set while the page will try again by itself, in that many seconds.
    std::optional<int> retry_in_seconds;
    BackTarget back = BackTarget::None;
};

// What the page shows of the application.
struct PageIdentity {
    std::string app_name;  // "Orvelin"
    std::string app_url;   // where AppAddress goes
    std::string icon_url;  // a data: URL of the application's icon; empty: none
};

struct FailedLoad {
    std::string url;
    LoadFailure failure = LoadFailure::Other;
    std::string error_text;  // the engine's one line
};

// The page for a failed load; nothing for a cancelled one. `system_offline`:
// the system says no network is available, whatever the error. `previous_url`:
// the history entry the person came from, if any.
std::optional<ErrorPage> error_page_for(const FailedLoad& load, const std::string& app_url,
                                        const std::string& app_name, bool system_offline,
                                        const std::optional<std::string>& previous_url);

// The page for a document whose web process ended again right after it was
// reloaded.
ErrorPage stopped_page_for(const std::string& url, ProcessEnd reason, const std::string& app_url,
                           const std::string& app_name,
                           const std::optional<std::string>& previous_url);

// The whole HTML document. `nonce` marks the page's own style and script, the
// only ones its Content-Security-Policy lets run.
std::string render_error_page(const ErrorPage& page, const PageIdentity& identity,
                              std::string_view nonce);

}  // namespace orvelin::shell
