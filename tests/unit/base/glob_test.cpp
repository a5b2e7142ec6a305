/*
 * Checks glob_match() with one table used twice, first against answers written by hand and then
 * against the C library's fnmatch(). A last test covers a text with an embedded NUL, which
 * fnmatch() would cut short, and a byte outside ASCII.
 */
#include "base/glob.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvelin {
namespace {

struct GlobCase {
    std::string_view pattern;
    std::string_view text;
    bool matches;
};

// Both table tests read every row, so a new row needs an answer that fnmatch() shares and must not
// contain a NUL. Among the bracket rows, a "]" directly after "[" or "[!" is a member of the
// class, and a "[" that is never closed stands for itself.
const GlobCase kGlobCases[] = {
    // Literal labels: exact, whole and case-sensitive.
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "main2", false},
    {"main", " main", false},
    {"main", "mai", false},
    {"main", "", false},
    {"", "", true},
    {"", "x", false},
    // "*" and "?".
    {"*", "", true},
    {"*", "anything at all", true},
    {"*", "a/b", true},
    {"*", ".hidden", true},
    {"m*", "main", true},
    {"*n", "main", true},
    {"m*n", "mn", true},
    {"m*x", "main", false},
    {"*a*b*c*", "xaybzc", true},
    {"*a*b*c*", "xaybz", false},
    {"?ain", "main", true},
    {"?", "", false},
    {"??", "a", false},
    {"w-*-?", "w-12-x", true},
    // Bracket classes.
    {"[mn]ain", "nain", true},
    {"[mn]ain", "rain", false},
    {"[a-c]", "b", true},
    {"[a-c]", "d", false},
    {"[!a-c]", "d", true},
    {"[^a-c]", "a", false},
    {"[]]", "]", true},
    {"[!]]", "a", true},
    {"[a-]", "-", true},
    {"[[:digit:]]x", "7x", true},
    {"[[:alpha:]]", "7", false},
    {"[[:nope:]]", "a", false},
    {"[", "[", true},
    {"[a", "[a", true},
    // A backslash quotes the next character.
    {"\\*", "*", true},
    {"\\*", "a", false},
    {"a\\?", "a?", true},
    // Many stars over a long near-miss must not take exponential time.
    {"a*a*a*a*a*a*a*a*b", std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
     false},
};

TEST(GlobTest, MatchesTheWholeLabel) {
    for (const GlobCase& c : kGlobCases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.text));
        EXPECT_EQ(glob_match(c.pattern, c.text), c.matches);
    }
}

// The C library's matcher with no flags is the reference for these patterns.
TEST(GlobTest, AgreesWithFnmatch) {
    for (const GlobCase& c : kGlobCases) {
        // fnmatch() needs terminated strings, which a string_view does not promise, hence the
        // copies.
        std::string pattern(c.pattern);
        std::string text(c.text);
        SCOPED_TRACE(pattern + " ~ " + text);
        // fnmatch() returns 0 for a match. Without flags its "*" also takes a slash and a leading
        // dot, as the rows "a/b" and ".hidden" expect.
        EXPECT_EQ(glob_match(pattern, text), fnmatch(pattern.c_str(), text.c_str(), 0) == 0);
    }
}

TEST(GlobTest, ComparesBytesNotCStrings) {
    using namespace std::string_view_literals;
    // The sv suffix keeps all six bytes of the text. Read as a C string it would end after "main"
    // and wrongly match.
    EXPECT_FALSE(glob_match("main", "main\0x"sv));
    EXPECT_TRUE(glob_match("main*", "main\0x"sv));
    // A lone 0xff is not valid UTF-8, yet "?" must accept it as one byte.
    EXPECT_TRUE(glob_match("?", "\xff"sv));
}

}  // namespace
}  // namespace orvelin
