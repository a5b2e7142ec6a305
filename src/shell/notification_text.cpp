#include "shell/notification_text.h"

#include "base/url.h"

namespace orvelin::shell {

std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

NotificationText notification_text(std::string_view title, std::string_view body, std::string_view origin,
                                   std::string_view application_origin, const RegistrableDomain& registrable,
                                   BodyMarkup body_markup) {
    NotificationText text{std::string(title), {}};
    std::string plain;
    if (!same_origin(origin, application_origin)) {
        // An origin that names no site (the broker never allows one) is
        // still not passed off as the application's.
        auto name = site_name(origin, registrable);
        plain = name ? name->origin : "an unknown site";
        plain += '\n';
    }
    plain += body;
    text.body = body_markup == BodyMarkup::Rendered ? escape_markup(plain) : plain;
    return text;
}

}  // namespace orvelin::shell
