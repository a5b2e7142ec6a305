/*
 * Checks how a call is decided: authorize takes a command key, the page's origin and the window
 * and web view labels, and answers with a GroupCommand, an AppCommand or a refusal text. The first
 * two tests ask the compiled tables; the later ones fill a small ResolvedTables by hand with
 * entry() and move it into an Authority, so that one rule can be seen at a time. Results of
 * authorize are compared with an Expect through expect_route. One test calls grant instead, which
 * returns the passing table entries themselves and so shows which patterns matched.
 */
#include "acl/authority.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace orvelin::acl {
namespace {

using namespace std::string_view_literals;

// Both origins are built with their kind already set, so these tests do not depend on how a URL is
// classified as local or remote.
const Origin kLocal{Origin::Kind::Local, "https://app.orvelin.example"};
const Origin kRemote{Origin::Kind::Remote, "https://evil.example"};

// What authorize should answer: a group route, an app route or a refusal text.
struct Expect {
    // Selects which of the two strings below are compared: both for Group, the first alone for App
    // and Refused.
    enum class Kind { Group, App, Refused };
    Kind kind;
    std::string first;   // group, app key or refusal text
    std::string second;  // command

    // The factories fill the fields in declaration order, since Expect is an aggregate; moving a
    // field would silently swap what is compared.
    static Expect group(std::string g, std::string c) { return {Kind::Group, g, c}; }
    static Expect app(std::string key) { return {Kind::App, key, ""}; }
    static Expect refused(std::string text) { return {Kind::Refused, text, ""}; }
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves this helper but not the
// calling test, so a table of cases runs on to its next row.
void expect_route(const Result<Route>& result, const Expect& expected) {
    switch (expected.kind) {
        case Expect::Kind::Refused:
            ASSERT_FALSE(result) << "granted unexpectedly";
            // The whole text is compared, so a change in the wording of a refusal fails here even
            // when the decision is the same.
            EXPECT_EQ(result.error().text, expected.first);
            return;
        case Expect::Kind::Group: {
            ASSERT_TRUE(result) << result.error().text;
            // get_if gives null when the route holds the other alternative, so an app route where
            // a group was expected fails the next check instead of being dereferenced.
            const auto* route = std::get_if<GroupCommand>(&*result);
            ASSERT_NE(route, nullptr);
            EXPECT_EQ(route->group, expected.first);
            EXPECT_EQ(route->command, expected.second);
            return;
        }
        // An app route carries the entire key with nothing split off: "window|title" stays one
        // key, bar included.
        case Expect::Kind::App: {
            ASSERT_TRUE(result) << result.error().text;
            const auto* route = std::get_if<AppCommand>(&*result);
            ASSERT_NE(route, nullptr);
            EXPECT_EQ(route->key, expected.first);
            return;
        }
    }
}

struct CallCase {
    // A view with its own length, so a key may hold a NUL byte or a trailing blank and still reach
    // authorize whole.
    std::string_view key;
    // Points at one of the namespace constants, which outlive the table of cases.
    const Origin* origin;
    std::string_view window;
    std::string_view webview;
    Expect expected;
};

// Builds the expected text around the key exactly as given. The key is copied by length, so "
// plugin:window|title" keeps its leading blank and a NUL inside a key stays in the message.
std::string refusal(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

// Walks one table of calls through the compiled authority. The rows differ from a granted call in
// one respect at a time where possible, such as the case of a letter, a blank, the origin or the
// window label, so a failing row points at the rule that broke.
TEST(AuthorityTest, CompiledTablesDecideEveryCall) {
    auto authority = Authority::compiled();
    ASSERT_TRUE(authority) << authority.error().text;
    // The same 92 keys are listed by name in the tables test; the count here ties the authority to
    // that set.
    EXPECT_EQ((*authority)->tables().allowed_commands.size(), 92u);
    EXPECT_EQ((*authority)->manifests().size(), 10u);

    // The sv suffix on the row with \0 matters: without it the view would be made from a char
    // pointer and end at the NUL, leaving the granted key "plugin:window|title". The rows with a
    // changed prefix, such as "PLUGIN:", show that a key not starting with exactly "plugin:" is
    // taken as an app command, which a local page may call and a remote one may not.
    const CallCase cases[] = {
        // Granted keys from the hosted page in the main window.
        {"plugin:window|title", &kLocal, "main", "main", Expect::group("window", "title")},
        {"plugin:window|inner_size", &kLocal, "main", "main",
         Expect::group("window", "inner_size")},
        {"plugin:webview|internal_toggle_devtools", &kLocal, "main", "main",
         Expect::group("webview", "internal_toggle_devtools")},
        {"plugin:window|internal_toggle_maximize", &kLocal, "main", "main",
         Expect::group("window", "internal_toggle_maximize")},
        {"plugin:app|version", &kLocal, "main", "main", Expect::group("app", "version")},
        // Tray keys are granted; that no tray group exists is the dispatcher's answer.
        {"plugin:tray|new", &kLocal, "main", "main", Expect::group("tray", "new")},
        {"plugin:tray|get_by_id", &kLocal, "main", "main", Expect::group("tray", "get_by_id")},
        // Commands the groups serve but the default sets do not grant.
        {"plugin:window|set_title", &kLocal, "main", "main",
         Expect::refused("Command plugin:window|set_title not allowed by ACL")},
        {"plugin:app|app_hide", &kLocal, "main", "main",
         Expect::refused(refusal("plugin:app|app_hide"))},
        {"plugin:app|set_app_theme", &kLocal, "main", "main",
         Expect::refused(refusal("plugin:app|set_app_theme"))},
        {"plugin:webview|create_webview_window", &kLocal, "main", "main",
         Expect::refused(refusal("plugin:webview|create_webview_window"))},
        // Keys are exact.
        {"plugin:Window|title", &kLocal, "main", "main",
         Expect::refused(refusal("plugin:Window|title"))},
        {"plugin:window|Title", &kLocal, "main", "main",
         Expect::refused(refusal("plugin:window|Title"))},
        {"plugin:window|title ", &kLocal, "main", "main",
         Expect::refused("Command plugin:window|title  not allowed by ACL")},
        {" plugin:window|title", &kLocal, "main", "main", Expect::app(" plugin:window|title")},
        {" plugin:window|title", &kRemote, "main", "main",
         Expect::refused(refusal(" plugin:window|title"))},
        {"PLUGIN:window|title", &kLocal, "main", "main", Expect::app("PLUGIN:window|title")},
        {"plugin:window|title\0x"sv, &kLocal, "main", "main",
         Expect::refused(refusal("plugin:window|title\0x"sv))},
        {"plugin:window", &kLocal, "main", "main",
         Expect::refused("Command plugin:window not allowed by ACL")},
        {"plugin:", &kLocal, "main", "main", Expect::refused("Command plugin: not allowed by ACL")},
        {"plugin:nosuch|thing", &kLocal, "main", "main",
         Expect::refused(refusal("plugin:nosuch|thing"))},
        // Keys without "plugin:" go to the program's own commands from local pages only.
        {"version", &kLocal, "main", "main", Expect::app("version")},
        {"window|title", &kLocal, "main", "main", Expect::app("window|title")},
        {"", &kLocal, "main", "main", Expect::app("")},
        {"version", &kRemote, "main", "main",
         Expect::refused("Command version not allowed by ACL")},
        // Remote pages get nothing but the channel fetch.
        {"plugin:window|title", &kRemote, "main", "main",
         Expect::refused("Command plugin:window|title not allowed by ACL")},
        {"plugin:tray|new", &kRemote, "main", "main", Expect::refused(refusal("plugin:tray|new"))},
        {"plugin:__BRIDGE_CHANNEL__|fetch", &kLocal, "main", "main",
         Expect::group("__BRIDGE_CHANNEL__", "fetch")},
        {"plugin:__BRIDGE_CHANNEL__|fetch", &kRemote, "other", "other",
         Expect::group("__BRIDGE_CHANNEL__", "fetch")},
        {"plugin:__BRIDGE_CHANNEL__|fetch|x", &kLocal, "main", "main",
         Expect::refused(refusal("plugin:__BRIDGE_CHANNEL__|fetch|x"))},
        // The window label decides; a web view label of its own does not matter.
        {"plugin:window|title", &kLocal, "other", "main",
         Expect::refused(refusal("plugin:window|title"))},
        {"plugin:window|title", &kLocal, "Main", "main",
         Expect::refused(refusal("plugin:window|title"))},
        {"plugin:window|title", &kLocal, "main2", "main2",
         Expect::refused(refusal("plugin:window|title"))},
        {"plugin:window|title", &kLocal, "main", "other", Expect::group("window", "title")},
    };
    for (const CallCase& c : cases) {
        // PrintToString puts the key in quotes and escapes unprintable bytes, so keys that differ
        // by a blank or a NUL can be told apart in a failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(c.key)) +
                     (c.origin->is_local() ? " local " : " remote ") + std::string(c.window) + "/" +
                     std::string(c.webview));
        expect_route((*authority)->authorize(c.key, *c.origin, c.window, c.webview), c.expected);
    }
}

// Asks for a refused and a granted key in turn, three times, to show that an answer does not
// depend on the calls before it and that a refusal leaves no entry behind.
TEST(AuthorityTest, RepeatedRefusalsChangeNothing) {
    auto authority = Authority::compiled();
    ASSERT_TRUE(authority);
    // Declared without a reference, so this is a copy; a reference would compare the table with
    // itself at the end and could not fail.
    const auto before = (*authority)->tables().allowed_commands;
    for (int i = 0; i < 3; ++i) {
        expect_route((*authority)->authorize("plugin:window|set_title", kLocal, "main", "main"),
                     Expect::refused(refusal("plugin:window|set_title")));
        expect_route((*authority)->authorize("plugin:tray|new", kLocal, "main", "main"),
                     Expect::group("tray", "new"));
    }
    EXPECT_EQ((*authority)->tables().allowed_commands, before);
}

// Builds one table entry from a context and its label patterns. The web view patterns default to
// an empty list, so an entry made with two arguments is matched by its window label.
ResolvedCommand entry(ExecutionContext context, std::vector<std::string> windows,
                      std::vector<std::string> webviews = {}) {
    return ResolvedCommand{std::move(context), std::move(windows), std::move(webviews),
                           std::nullopt};
}

// The pattern text is empty because a local context is matched by kind; the remote contexts below
// carry a URL pattern there.
const ExecutionContext kLocalContext{ExecutionContext::Kind::Local, ""};

// The text after "plugin:" gives the group up to the first bar and the command up to the second;
// the rest is dropped. For "plugin:a|b|c" that is group "a" and command "b". Without a bar the
// command is empty.
TEST(AuthorityTest, SplitsPluginKeysAtTheFirstTwoBars) {
    ResolvedTables tables;
    // Grants each key as a whole, because the table is looked up by the full key and not by its
    // parts. With a grant in place the answers below depend on the split alone.
    for (const char* key : {"plugin:a|b|c", "plugin:a", "plugin:a|", "plugin:|b", "plugin:a||c"}) {
        tables.allowed_commands[key] = {entry(kLocalContext, {"main"})};
    }
    const Authority authority(std::move(tables));
    struct Case {
        const char* key;
        const char* group;
        const char* command;
    };
    // "plugin:a" and "plugin:a|" end in the same route although they are two separate table keys,
    // and "plugin:a||c" has an empty command because nothing stands between its first two bars.
    for (const Case& c :
         {Case{"plugin:a|b|c", "a", "b"}, Case{"plugin:a", "a", ""}, Case{"plugin:a|", "a", ""},
          Case{"plugin:|b", "", "b"}, Case{"plugin:a||c", "a", ""}}) {
        SCOPED_TRACE(c.key);
        expect_route(authority.authorize(c.key, kLocal, "main", "main"),
                     Expect::group(c.group, c.command));
    }
}

// A denied entry overrides an allowed one for the same key, but only if its context fits the
// calling page.
TEST(AuthorityTest, DeniedEntriesWinWhenTheirContextMatches) {
    const ExecutionContext remote{ExecutionContext::Kind::Remote, "https://*.partner.example/*"};
    ResolvedTables tables;
    tables.allowed_commands["plugin:g|both"] = {entry(kLocalContext, {"main"})};
    // The pattern "elsewhere" does not match the window "main" used below, yet the call must be
    // refused, as label patterns are not consulted for a denied entry.
    tables.denied_commands["plugin:g|both"] = {entry(kLocalContext, {"elsewhere"})};
    tables.allowed_commands["plugin:g|remote_denied"] = {entry(kLocalContext, {"main"})};
    // This denial is meant for partner pages, so a local call to the same key from the main window
    // still goes through.
    tables.denied_commands["plugin:g|remote_denied"] = {entry(remote, {"main"})};
    const Authority authority(std::move(tables));

    // The denied entry applies whatever its label patterns say.
    expect_route(authority.authorize("plugin:g|both", kLocal, "main", "main"),
                 Expect::refused(refusal("plugin:g|both")));
    expect_route(authority.authorize("plugin:g|remote_denied", kLocal, "main", "main"),
                 Expect::group("g", "remote_denied"));
}

// Uses grant to see the entries themselves: an entry passes when its context fits the origin and
// its patterns fit the labels.
TEST(AuthorityTest, EntriesMatchByContextAndLabelPatterns) {
    const ExecutionContext partner{ExecutionContext::Kind::Remote, "https://*.partner.example/*"};
    ResolvedTables tables;
    // The window pattern "*" accepts any label, so the results for this key turn on the origin
    // alone.
    tables.allowed_commands["plugin:g|remote"] = {entry(partner, {"*"})};
    // Has no window patterns, so the web view label decides: "sidebar" matches "side*" and "main"
    // does not.
    tables.allowed_commands["plugin:g|webview"] = {entry(kLocalContext, {}, {"side*"})};
    // Three entries under one key, chosen so that the context rules out the first for a local page
    // while the glob patterns sort out the other two: "m?in" needs one character in the middle,
    // "[a-m]*" a first letter from a to m.
    tables.allowed_commands["plugin:g|both"] = {
        entry(partner, {"main"}), entry(kLocalContext, {"m?in"}), entry(kLocalContext, {"[a-m]*"})};
    const Authority authority(std::move(tables));

    const Origin partner_page{Origin::Kind::Remote, "https://a.partner.example"};
    // Contains the partner's name, but its host ends in evil.example, so the pattern
    // "*.partner.example" must not match it.
    const Origin partner_lookalike{Origin::Kind::Remote, "https://partner.example.evil.example"};
    // An origin that is not a URL cannot match a URL pattern, however wide the window pattern is.
    const Origin unparsable{Origin::Kind::Remote, "null"};
    EXPECT_EQ(authority.grant("plugin:g|remote", partner_page, "w", "v").size(), 1u);
    EXPECT_TRUE(authority.grant("plugin:g|remote", partner_lookalike, "w", "v").empty());
    EXPECT_TRUE(authority.grant("plugin:g|remote", unparsable, "w", "v").empty());
    // A local page does not pass through an entry made for remote pages, even though the window
    // pattern accepts it.
    EXPECT_TRUE(authority.grant("plugin:g|remote", kLocal, "w", "v").empty());

    EXPECT_EQ(authority.grant("plugin:g|webview", kLocal, "any", "sidebar").size(), 1u);
    EXPECT_TRUE(authority.grant("plugin:g|webview", kLocal, "any", "main").empty());

    // Only the passing entries, in table order.
    const auto passed = authority.grant("plugin:g|both", kLocal, "main", "x");
    // Stops here on a wrong size, since the next lines index the vector.
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0].window_patterns, std::vector<std::string>{"m?in"});
    EXPECT_EQ(passed[1].window_patterns, std::vector<std::string>{"[a-m]*"});
    // "zeta" fails both local entries: it does not fit "m?in", and z lies outside a to m.
    EXPECT_EQ(authority.grant("plugin:g|both", kLocal, "zeta", "x").size(), 0u);
    // From the partner page only the first entry has a fitting context, so one of the three
    // passes.
    EXPECT_EQ(authority.grant("plugin:g|both", partner_page, "main", "x").size(), 1u);
}

// With the flag set, a key without "plugin:" needs a table entry too. "version" is refused here
// for want of one, while the compiled tables, where the flag is off, let a local page call it.
TEST(AuthorityTest, AppCommandCheckingFlagRequiresAGrant) {
    ResolvedTables tables;
    tables.check_app_commands = true;
    tables.allowed_commands["granted"] = {entry(kLocalContext, {"main"})};
    const Authority authority(std::move(tables));
    expect_route(authority.authorize("granted", kLocal, "main", "main"), Expect::app("granted"));
    expect_route(authority.authorize("version", kLocal, "main", "main"),
                 Expect::refused("Command version not allowed by ACL"));
}

}  // namespace
}  // namespace orvelin::acl
