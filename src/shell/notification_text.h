#pragma once

// What the desktop shows of a page's notification. The desktop shows every
// notification under the application's name and icon, whoever sent it, so a
// site the person once allowed could pass its words off as the
// application's ("Your session expired: click to sign in"). A notification
// of any origin other than the hosted application's therefore names its
// origin on its first line; the application's own stay as they are.

#include <string>
#include <string_view>

#include "shell/site_name.h"

namespace orvelin::shell {

struct NotificationText {
    std::string summary;
    std::string body;
};

enum class BodyMarkup { Plain, Rendered };

// `body_markup` says whether the notification service renders markup in the
// body: then the page's text is escaped, so that it stays plain text.
NotificationText notification_text(std::string_view title, std::string_view body, std::string_view origin,
                                   std::string_view application_origin, const RegistrableDomain& registrable,
                                   BodyMarkup body_markup);

// Text with the characters that markup gives a meaning ("&", "<", ">", and
// quotes) written as entities.
std::string escape_markup(std::string_view text);

}  // namespace orvelin::shell
