#include "base/glob.h"

#include <cctype>
#include <cstddef>
#include <optional>

namespace orvelin {
namespace {

// The C-locale character classes that may appear as "[:name:]" inside brackets.
std::optional<bool> named_class_contains(std::string_view name, unsigned char c) {
    if (name == "alnum") return std::isalnum(c) != 0;
    if (name == "alpha") return std::isalpha(c) != 0;
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return std::iscntrl(c) != 0;
    if (name == "digit") return std::isdigit(c) != 0;
    if (name == "graph") return std::isgraph(c) != 0;
    if (name == "lower") return std::islower(c) != 0;
    if (name == "print") return std::isprint(c) != 0;
    if (name == "punct") return std::ispunct(c) != 0;
    if (name == "space") return std::isspace(c) != 0;
    if (name == "upper") return std::isupper(c) != 0;
    if (name == "xdigit") return std::isxdigit(c) != 0;
    return std::nullopt;
}

struct BracketResult {
    bool invalid = false;  // names an unknown "[:class:]"; nothing matches such a pattern
    bool matched = false;
    std::size_t end = 0;  // index just after the closing "]"
};

// Matches one character against the bracket expression that starts at
// pattern[start] == '['. Returns nothing when the bracket is not closed, in
// which case the "[" is an ordinary character.
std::optional<BracketResult> match_bracket(std::string_view pattern, std::size_t start,
                                           unsigned char c) {
    std::size_t i = start + 1;
    bool negated = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negated = true;
        ++i;
    }
    bool matched = false;
    bool first = true;
    while (i < pattern.size()) {
        char p = pattern[i];
        // A "]" right after the opening (and any negation) is a member, not the end.
        if (p == ']' && !first) return BracketResult{false, matched != negated, i + 1};
        first = false;

        if (p == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
            std::size_t close = pattern.find(":]", i + 2);
            if (close != std::string_view::npos) {
                auto contains = named_class_contains(pattern.substr(i + 2, close - i - 2), c);
                if (!contains) return BracketResult{true, false, close + 2};
                matched = matched || *contains;
                i = close + 2;
                continue;
            }
        }

        unsigned char low = static_cast<unsigned char>(p);
        if (p == '\\' && i + 1 < pattern.size()) {
            ++i;
            low = static_cast<unsigned char>(pattern[i]);
        }
        ++i;
        unsigned char high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            std::size_t h = i + 1;
            if (pattern[h] == '\\' && h + 1 < pattern.size()) ++h;
            high = static_cast<unsigned char>(pattern[h]);
            i = h + 1;
        }
        if (low <= c && c <= high) matched = true;
    }
    return std::nullopt;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matching with one backtrack point (the latest "*"): a later
    // "*" makes every earlier one irrelevant, so the work stays proportional
    // to pattern length times text length instead of growing exponentially.
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;

    while (t < text.size()) {
        if (p < pattern.size()) {
            char pc = pattern[p];
            unsigned char tc = static_cast<unsigned char>(text[t]);
            if (pc == '*') {
                star_p = ++p;
                star_t = t;
                continue;
            }
            if (pc == '?') {
                ++p;
                ++t;
                continue;
            }
            if (pc == '[') {
                if (auto bracket = match_bracket(pattern, p, tc)) {
                    if (bracket->invalid) return false;
                    if (bracket->matched) {
                        p = bracket->end;
                        ++t;
                        continue;
                    }
                } else if (tc == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else {
                if (pc == '\\' && p + 1 < pattern.size()) {
                    if (static_cast<unsigned char>(pattern[p + 1]) == tc) {
                        p += 2;
                        ++t;
                        continue;
                    }
                } else if (static_cast<unsigned char>(pc) == tc) {
                    ++p;
                    ++t;
                    continue;
                }
            }
        }
        if (!star_p) return false;
        p = *star_p;
        t = ++star_t;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace orvelin
