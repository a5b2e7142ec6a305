#include <gtest/gtest.h>

#include "base/text.h"
#include "base/unicode.h"

namespace orvelin {

TEST(PercentDecode, DecodesEscapesAndKeepsBrokenOnes) {
    struct Case { const char* in; const char* out; };
    for (auto c : {Case{"plugin%3Aapp%7Cversion", "plugin:app|version"}, Case{"a%20b", "a b"},
                   Case{"100%", "100%"}, Case{"%zz", "%zz"}, Case{"%4", "%4"}, Case{"%e2%82%ac", "\xe2\x82\xac"}})
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(ValidUtf8, ReplacesEveryInvalidSequence) {
    struct Case { std::string in; std::string out; };
    const std::string fffd = "\xEF\xBF\xBD";
    for (const auto& c : {Case{"plain", "plain"}, Case{"\xe2\x82\xac", "\xe2\x82\xac"},
                          Case{"a\xff" "b", "a" + fffd + "b"}, Case{"\xe2\x82", fffd},
                          Case{"\xed\xa0\x80", fffd + fffd + fffd},  // a surrogate half
                          Case{"\xc0\xaf", fffd + fffd},             // an overlong form
                          Case{"x\xffy\xe2\x82\xacz\xc3", "x" + fffd + "y\xe2\x82\xacz" + fffd}})
        EXPECT_EQ(to_valid_utf8(c.in), c.out);
}

// A script's length of the text: one unit up to U+FFFF, two beyond; nothing
// for bytes that are not UTF-8, which a script would not see as written.
TEST(Utf16Length, CountsUnitsOfValidTextOnly) {
    struct Case { std::string in; std::optional<size_t> units; };
    for (const auto& c : {Case{"", 0}, Case{"plain", 5}, Case{"caf\xc3\xa9", 4}, Case{"\xe2\x82\xac", 1},
                          Case{"\xf0\x9d\x84\x9e!", 3}, Case{std::string("a\0b", 3), 3},
                          Case{"a\xff", std::nullopt}, Case{"\xe2\x82", std::nullopt},
                          Case{"\xed\xa0\x80", std::nullopt}, Case{"\xc0\xaf", std::nullopt},
                          // Longer texts, whose ASCII runs are read a word at a time.
                          Case{std::string(64, 'x'), 64}, Case{"0123456789abcdefcaf\xc3\xa9 0123456789", 31},
                          Case{"01234567\xf0\x9d\x84\x9e" "01234567", 18},
                          Case{"0123456789abcdef" "0123456789abcde\xff", std::nullopt},
                          Case{"0123456" "\xe2\x82\xac" "0123456789abcdef\xe2\x82", std::nullopt}})
        EXPECT_EQ(utf16_length(c.in), c.units) << testing::PrintToString(c.in);
}

TEST(EscapeMarkup, NothingStaysMarkup) {
    struct Case { std::string in, out; };
    for (const auto& c : {Case{R"(<a href="x">it's & co</a>)",
                               "&lt;a href=&quot;x&quot;&gt;it&apos;s &amp; co&lt;/a&gt;"},
                          Case{"&amp; stays text", "&amp;amp; stays text"},
                          Case{std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
                          Case{"caf\xc3\xa9 {{nonce}}", "caf\xc3\xa9 {{nonce}}"}})
        EXPECT_EQ(escape_markup(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(VisibleAscii, AcceptsPrintableAndTabOnly) {
    EXPECT_TRUE(is_visible_ascii("abc ~\t"));
    EXPECT_FALSE(is_visible_ascii("a\nb"));
    EXPECT_FALSE(is_visible_ascii("caf\xc3\xa9"));
    EXPECT_FALSE(is_visible_ascii(std::string("a\0b", 3)));
}

TEST(Unicode, LettersAndDigitsOfAnyScriptWithExtras) {
    EXPECT_TRUE(all_alphanumeric_or("caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac:9_/", "-/:_"));
    EXPECT_TRUE(all_alphanumeric_or("", "-"));
    EXPECT_FALSE(all_alphanumeric_or("a b", "-/:_"));
    EXPECT_FALSE(all_alphanumeric_or("a.b", "-/:_"));
    EXPECT_FALSE(all_alphanumeric_or("a\xff", "-/:_"));
}

}  // namespace orvelin
