#include "platform/gtk/public_suffix.h"

#include <libsoup/soup.h>

namespace orvelin::gtk {

std::optional<std::string> registrable_domain(const std::string& host) {
    g_autoptr(GError) error = nullptr;
    // Points into the host it was given.
    const char* base = soup_tld_get_base_domain(host.c_str(), &error);
    if (base && *base) return std::string(base);
    // A top-level domain the list does not name (".localhost", ".test", a
    // new one) falls under the list's default rule, "*": the last label is
    // the suffix, and the site is the label before it with it.
    if (error && g_error_matches(error, SOUP_TLD_ERROR, SOUP_TLD_ERROR_NO_BASE_DOMAIN)) {
        const size_t last = host.rfind('.');
        if (last == std::string::npos || last == 0 || last + 1 == host.size()) return std::nullopt;
        const size_t before = host.rfind('.', last - 1);
        return host.substr(before == std::string::npos ? 0 : before + 1);
    }
    return std::nullopt;
}

}  // namespace orvelin::gtk
