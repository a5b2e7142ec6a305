/*
 * Checks resolve, which turns the manifests and a capability into tables from a full command key
 * to the entries that allow or deny it. The first three tests resolve the compiled manifests with
 * the compiled capability and compare the outcome with keys and counts written out by hand. The
 * last two use a small fixture of three manifests, where the nesting of sets, the contexts and the
 * error texts can be followed by eye.
 */
#include "acl/tables.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace orvelin::acl {
namespace {

// Written out from the permission figures, not derived from the manifest data.
const std::vector<std::string> kExpectedAllowedKeys = {
    "plugin:app|bridge_version",
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. The tables are
// moved out of the result, so the caller owns them.
ResolvedTables compiled_tables() {
    auto tables = resolve(compiled_manifests(), compiled_capability());
    EXPECT_TRUE(tables) << tables.error().text;
    return std::move(tables).value();
}

// Compares the names, the total and the share of each group, so a failure shows whether one key
// changed or a whole group did.
TEST(TablesTest, CompiledCapabilityGrantsTheNinetyTwoDefaultKeys) {
    const ResolvedTables tables = compiled_tables();
    std::vector<std::string> keys;
    std::map<std::string, int> per_group;
    for (const auto& [key, entries] : tables.allowed_commands) {
        keys.push_back(key);
        // "plugin:" is 7 characters long, so the group runs from index 7 to the bar. In
        // "plugin:app|version" the bar is at 10, and 10 - 7 = 3 characters give "app".
        per_group[key.substr(7, key.find('|') - 7)]++;
    }
    EXPECT_EQ(keys.size(), 92u);
    // Also checks the order, as the expected list is sorted and the keys were gathered in table
    // order.
    EXPECT_EQ(keys, kExpectedAllowedKeys);
    EXPECT_EQ(per_group, (std::map<std::string, int>{{"app", 8},
                                                     {"event", 4},
                                                     {"image", 5},
                                                     {"menu", 22},
                                                     {"path", 8},
                                                     {"resources", 1},
                                                     {"tray", 12},
                                                     {"webview", 4},
                                                     {"window", 28}}));
}

// Each granted key must have a single entry without a remote context, so no remote page gains a
// command through the compiled tables.
TEST(TablesTest, EveryCompiledEntryIsLocalToTheMainWindow) {
    const ResolvedTables tables = compiled_tables();
    // The window pattern is the plain label "main" and the web view list is empty, so a grant
    // depends on the window alone.
    const ResolvedCommand expected{{ExecutionContext::Kind::Local, ""}, {"main"}, {}, std::nullopt};
    for (const auto& [key, entries] : tables.allowed_commands) {
        SCOPED_TRACE(key);
        // Makes sure there is an entry before front() is called.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.front(), expected);
    }
    EXPECT_FALSE(tables.check_app_commands);
    EXPECT_TRUE(tables.denied_commands.empty());
    EXPECT_TRUE(tables.command_scopes.empty());
    EXPECT_TRUE(tables.global_scopes.empty());
}

// These commands are real but stay out of the default sets: "allow-set-title" exists in the window
// manifest, yet the capability does not reach it.
TEST(TablesTest, CommandsOutsideTheDefaultSetsAreNotGranted) {
    const ResolvedTables tables = compiled_tables();
    for (const char* key : {"plugin:window|set_title", "plugin:app|app_hide",
                            "plugin:app|set_app_theme", "plugin:webview|create_webview_window",
                            "plugin:window|close", "plugin:app|default_window_icon"}) {
        EXPECT_FALSE(tables.allowed_commands.contains(key)) << key;
    }
}

// A small manifest table that exercises nesting, local and qualified members,
// deny permissions and a manifest key that itself contains ":".
ManifestTable fixture_manifests() {
    // Fills the identifier and the command lists and leaves the other fields at their defaults.
    auto permission = [](std::string id, std::vector<std::string> allow,
                         std::vector<std::string> deny) {
        Permission p;
        p.identifier = std::move(id);
        p.allowed_commands = std::move(allow);
        p.denied_commands = std::move(deny);
        return p;
    };
    ManifestTable table;
    Manifest& core = table["core"];
    // Reaches another manifest by its full name. The manifest key is what stands before the last
    // colon, so "core:a:default" means "default" in "core:a".
    core.default_set = PermissionSet{"default", "", {"core:a:default"}};
    Manifest& a = table["core:a"];
    // Mixes the three kinds of member: a permission and a set of the same manifest by bare name,
    // and a permission of another manifest by qualified name.
    a.default_set = PermissionSet{"default", "", {"allow-one", "extra", "core:b:deny-two"}};
    // Names "allow-one" again, so it is reached both directly and through this set.
    a.permission_sets["extra"] = PermissionSet{"extra", "", {"allow-one", "core:b:allow-two"}};
    a.permissions["allow-one"] = permission("allow-one", {"one"}, {});
    // Gets no default set, which makes "core:b:default" an unknown permission in the refusal test.
    Manifest& b = table["core:b"];
    b.permissions["allow-two"] = permission("allow-two", {"two"}, {});
    b.permissions["deny-two"] = permission("deny-two", {}, {"two"});
    return table;
}

// Follows "core:default" to "core:a:default", which yields allow-one, the set "extra" with
// core:b:allow-two, and core:b:deny-two. That makes one allowed key in group a, and one key in
// group b that is both allowed and denied.
TEST(TablesTest, ResolutionExpandsSetsAcrossManifests) {
    Capability capability;
    capability.window_patterns = {"w*"};
    capability.webview_patterns = {"v"};
    // Together with the one remote pattern below this gives two contexts, so each command ends up
    // with two entries.
    capability.local = true;
    capability.remote_url_patterns = {"https://*.example/*"};
    capability.permissions = {"core:default"};

    auto tables = resolve(fixture_manifests(), capability);
    ASSERT_TRUE(tables) << tables.error().text;

    // The local entry comes before the remote one in the expected lists, and both carry the
    // capability's label patterns unchanged.
    const ResolvedCommand local{{ExecutionContext::Kind::Local, ""}, {"w*"}, {"v"}, std::nullopt};
    const ResolvedCommand remote{
        {ExecutionContext::Kind::Remote, "https://*.example/*"}, {"w*"}, {"v"}, std::nullopt};
    // "allow-one" is reached twice but granted once per context.
    EXPECT_EQ(tables->allowed_commands,
              (CommandTable{{"plugin:a|one", {local, remote}}, {"plugin:b|two", {local, remote}}}));
    // Resolution keeps the denial next to the grant for the same key and does not cancel one
    // against the other; which of them wins is settled when a call is authorized.
    EXPECT_EQ(tables->denied_commands, (CommandTable{{"plugin:b|two", {local, remote}}}));
}

// An unusable permission name must fail the whole resolution with a text that names it, rather
// than be skipped.
TEST(TablesTest, ResolutionRefusesWhatNamesNothing) {
    // Closes a loop across two manifests: core:a:extra leads to core:b:default, which leads back
    // to core:a:extra. Without a check for this, expanding the set would not end.
    ManifestTable looping = fixture_manifests();
    looping["core:b"].default_set = PermissionSet{"default", "", {"core:a:extra"}};
    looping["core:a"].permission_sets["extra"].permissions.push_back("core:b:default");

    struct Case {
        const char* permission;
        // A pointer, so that each row can choose between the plain fixture and the looping one
        // without copying a table.
        const ManifestTable* manifests;
        const char* error;
    };
    const ManifestTable fixture = fixture_manifests();
    const Case cases[] = {
        {"core:nope:default", &fixture, "unknown permission manifest core:nope"},
        {"core:a:allow-none", &fixture, "unknown permission core:a:allow-none"},
        {"core:b:default", &fixture, "unknown permission core:b:default"},
        {"default", &fixture, "permission default is not qualified with its manifest"},
        {"core:a:extra", &looping, "permission set core:a:extra contains itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permission);
        // A fresh capability for each row, holding just the one permission, so the error can come
        // from nothing else.
        Capability capability;
        capability.permissions = {c.permission};
        auto tables = resolve(*c.manifests, capability);
        ASSERT_FALSE(tables);
        EXPECT_EQ(tables.error().text, c.error);
    }
}

}  // namespace
}  // namespace orvelin::acl
