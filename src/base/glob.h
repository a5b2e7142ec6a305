#pragma once

// Glob patterns for window and web view labels: "*" matches any run of
// characters, "?" any one character, "[...]" one character of a class
// ("[a-z]", "[!0-9]" or "[^0-9]", "[]x]", "[[:alpha:]]"), and a backslash
// makes the next character literal. Matching is byte-wise, case-sensitive and
// covers the whole text, as fnmatch(3) does with no flags. An unterminated "["
// stands for itself.

#include <string_view>

namespace orvelin {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace orvelin
