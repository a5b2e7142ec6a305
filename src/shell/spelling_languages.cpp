/*
 * Works in two passes: locale names become candidate tags, then candidates are filtered into the
 * result, keeping the order of preference.
 */
#include "shell/spelling_languages.h"

#include <algorithm>

namespace orvelin::shell {

namespace {

std::string dictionary_tag(const std::string& locale_name) {
    // When neither separator occurs, npos as the length keeps the whole name.
    return locale_name.substr(0, locale_name.find_first_of(".@"));
}

bool is_plain_locale(const std::string& tag) { return tag == "C" || tag == "POSIX"; }

std::string language_of(const std::string& tag) { return tag.substr(0, tag.find('_')); }

}  // namespace

std::vector<std::string> spelling_languages(
    const std::vector<std::string>& locale_names,
    const std::function<bool(const std::string&)>& has_dictionary) {
    std::vector<std::string> candidates;
    for (const std::string& name : locale_names) {
        std::string tag = dictionary_tag(name);
        if (!tag.empty() && !is_plain_locale(tag)) candidates.push_back(std::move(tag));
    }
    // The system adds "C" to every list as the last resort; it stands for
    // the user's language only when nothing else does.
    const bool plain = std::any_of(locale_names.begin(), locale_names.end(), [](const auto& name) {
        return is_plain_locale(dictionary_tag(name));
    });
    // This looks at the locale names, not at installed dictionaries: a user with only "de_DE" and
    // "C" gets no English even if no German dictionary exists.
    if (candidates.empty() && plain) candidates = {"en_US", "en"};

    std::vector<std::string> languages;
    for (const std::string& tag : candidates) {
        // "de_DE.UTF-8" and "de_DE" reduce to the same tag.
        if (std::find(languages.begin(), languages.end(), tag) != languages.end()) continue;
        const bool bare = tag.find('_') == std::string::npos;
        // Compares with kept tags only, so "de" is still tried when "de_DE" had no dictionary.
        if (bare && std::any_of(languages.begin(), languages.end(), [&](const std::string& kept) {
                return language_of(kept) == tag;
            }))
            continue;
        if (has_dictionary(tag)) languages.push_back(tag);
    }
    return languages;
}

}  // namespace orvelin::shell
