/*
 * Matches a wildcard pattern against the whole serialized URL, remembering only the latest star.
 */
#include "acl/url_pattern.h"

#include <optional>
#include <string>

namespace orvelin::acl {

bool url_pattern_matches(std::string_view pattern, const Url& url) {
    const std::string text = url.serialize();
    // Wildcard matching with one backtrack point, as for label globs.
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_t = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star_p) {
            // On a mismatch the latest star takes one more character: "*ab" against "aab" fails at
            // the second "a", then succeeds with the star holding the first.
            p = *star_p;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace orvelin::acl
