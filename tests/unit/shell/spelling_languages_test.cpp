/*
 * Checks which spelling dictionaries are chosen for a user's locale names. Each case gives
 * spelling_languages() the names in order and a callback that answers from a set of installed
 * tags, then compares the whole result, order included.
 */
#include "shell/spelling_languages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orvelin::shell {
namespace {

using Names = std::vector<std::string>;

TEST(SpellingLanguages, TheUsersLanguagesThatHaveADictionary) {
    struct Case {
        const char* what;
        Names locale_names;  // as the system lists them, "C" last
        std::set<std::string> installed;
        Names languages;
    };
    // Holds the regional and the bare tag together, so expecting en_US alone shows that the bare
    // one is not added beside it.
    const std::set<std::string> english{"en_US", "en"};
    // In the LANGUAGE case en_US is installed but not expected, since the trailing C stands for
    // English only when no other language is named. Empty names do not count as a language, so C
    // still gives en_US after them.
    const std::vector<Case> cases{
        {"one locale", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, english, {"en_US"}},
        {"modifier and codeset dropped",
         {"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"},
         {"de_DE", "de"},
         {"de_DE"}},
        {"LANGUAGE lists several, in order",
         {"fr_FR.UTF-8", "fr_FR", "fr", "en_GB", "en", "C"},
         {"fr_FR", "en_GB", "en_US"},
         {"fr_FR", "en_GB"}},
        {"a bare language where no regional dictionary is installed",
         {"pt_BR.UTF-8", "pt_BR", "pt", "C"},
         {"pt"},
         {"pt"}},
        {"C means English", {"C"}, english, {"en_US"}},
        {"POSIX too", {"POSIX", "C"}, english, {"en_US"}},
        {"C with only a bare English dictionary", {"C.UTF-8", "C"}, {"en"}, {"en"}},
        {"the trailing C is not English for a German user",
         {"de_DE.UTF-8", "de_DE", "de", "C"},
         english,
         {}},
        {"no dictionary at all", {"C"}, {}, {}},
        {"duplicates once", {"en_US", "en_US.UTF-8", "en_US", "C"}, english, {"en_US"}},
        {"empty names ignored", {"", ".UTF-8", "C"}, english, {"en_US"}},
    };
    for (const Case& c : cases) {
        Names asked;
        auto languages = spelling_languages(c.locale_names, [&](const std::string& tag) {
            asked.push_back(tag);
            return c.installed.count(tag) > 0;
        });
        EXPECT_EQ(languages, c.languages) << c.what;
    }
}

}  // namespace
}  // namespace orvelin::shell
