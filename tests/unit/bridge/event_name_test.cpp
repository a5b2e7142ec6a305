/*
 * Checks which event names is_valid_event_name accepts and how check_event_name words a refusal.
 * Both tests walk a table: the first compares a yes or no for each name, the second expects a
 * failure whose text is a fixed prefix followed by the name in quotes. Names are handled as bytes,
 * so broken UTF-8 and embedded NULs have rows too.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/events/event_name.h"

namespace orvelin::bridge {
namespace {

TEST(EventName, AcceptsUnicodeAlphanumericsAndFourMarks) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"bridge://resize", true},
        {"Épée-ñandú_2:x/y", true},
        {"日本語イベント", true},
        {"٣٤", true},  // Arabic-Indic digits
        {"a b", false},
        {"a.b", false},
        {"a'b", false},
        {"a\"b", false},
        {"a\\b", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"emoji😀", false},
        {"\xC3", false},  // truncated UTF-8
        {"a\xE2\x80\xA8", false},  // line separator: would end a script line
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_event_name(c.name), c.valid) << c.name;
}

TEST(EventName, RefusalQuotesAndEscapesTheName) {
    const std::string prefix = "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
    const std::pair<std::string, std::string> cases[] = {
        {"a b", R"("a b")"},
        {"x.y", R"("x.y")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"line\nbreak\ttab\rret", R"("line\nbreak\ttab\rret")"},
        {std::string("nul\0", 4), R"("nul\0")"},
        {"bell\x07 del\x7F", R"("bell\u{7} del\u{7f}")"},
        {"c1\xC2\x85", R"("c1\u{85}")"},
        {"héllo wörld", "\"héllo wörld\""},
        {"bad\xFF byte", "\"bad\xEF\xBF\xBD byte\""},
    };
    for (const auto& [name, quoted] : cases) {
        auto checked = check_event_name(name);
        ASSERT_FALSE(checked) << name;
        EXPECT_EQ(checked.error().text, prefix + quoted);
    }
}

}  // namespace
}  // namespace orvelin::bridge
