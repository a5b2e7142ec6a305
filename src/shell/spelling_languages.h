#pragma once

// The languages in which spelling is checked as the user types: the user's
// own, as the locale names them, kept only where a dictionary is installed.

#include <functional>
#include <string>
#include <vector>

namespace orvelin::shell {

// `locale_names` are the user's locale names in order of preference, as the
// system reads them from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, with their
// shorter variants ("de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"). Each is
// reduced to a dictionary tag (codeset and modifier dropped: "de_DE"), and
// kept when `has_dictionary` says one is installed for it. A bare language
// ("de") is left out once a regional dictionary of it ("de_DE") is kept: it
// would find the same words again. "C" and "POSIX" mean English, but only
// when the locale names no other language. The result may be empty: then
// spelling is not checked.
std::vector<std::string> spelling_languages(
    const std::vector<std::string>& locale_names,
    const std::function<bool(const std::string&)>& has_dictionary);

}  // namespace orvelin::shell
