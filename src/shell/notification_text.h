#pragma once

// What the desktop shows of a page's notification. The desktop shows every
// notification under the application's name and icon, whoever sent it, so a
// site the person once allowed could pass its words off as the
// application's ("Your session expired: click to sign in"). A notification
// of any origin other than the hosted application's therefore names its
// site at the start of its summary, and its origin on the first line of its
// body; the application's own stay as they are.
//
// A page's text is cleaned first: control characters and the characters
// that turn the direction of text (a right-to-left override would show
// "moc.elpmaxe" reversed, or carry the page's words over the site's name)
// are removed, and title and body are cut to what a notification shows.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/site_name.h"

namespace orvelin::shell {

struct NotificationText {
    std::string summary;
    std::string body;
};

enum class BodyMarkup { Plain, Rendered };

// What the desktop's notification service says it can do.
struct NotificationService {
    // It shows a body (its "body" capability); otherwise only the summary.
    bool shows_body = true;
    // It renders markup in the body: the page's text is then escaped, so
    // that it stays plain text.
    BodyMarkup body_markup = BodyMarkup::Plain;
};

// The longest title and body shown, and the longest site name in a summary,
// in characters; longer ones are cut and end in "…".
inline constexpr size_t kTitleShown = 64;
inline constexpr size_t kBodyShown = 240;
inline constexpr size_t kSiteShown = 40;

NotificationText notification_text(std::string_view title, std::string_view body, std::string_view origin,
                                   std::string_view application_origin, const RegistrableDomain& registrable,
                                   const NotificationService& service);

// A page's text as a notification shows it: valid UTF-8 (anything else
// becomes U+FFFD), without control characters or direction marks, overrides,
// embeddings and isolates; tabs and, unless `line_breaks`, line breaks
// become spaces; at most `limit` characters, the end cut and "…" put there.
std::string clean_notification_text(std::string_view text, size_t limit, bool line_breaks);

}  // namespace orvelin::shell
